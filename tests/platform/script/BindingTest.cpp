#include "platform/script/Binding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/SceneObject.h"
#include "platform/script/Delegates.h"
#include "tests/platform/engine/EngineFixture.h"
#include "tests/platform/script/ScriptTestSupport.h"

namespace script {
namespace {

int liveCounters = 0;

struct Counter {
    int value = 0;
    std::string label;
    Counter() { ++liveCounters; }
    explicit Counter(int start) : value(start) { ++liveCounters; }
    Counter(const Counter& other) : value(other.value), label(other.label) { ++liveCounters; }
    ~Counter() { --liveCounters; }

    int Add(int n) { return value += n; }
    int get() const { return value; }
    void set(int v) { value = v; }
    static Counter& Shared() {
        static Counter shared;
        return shared;
    }
    static int Twice(int x) { return 2 * x; }
};

struct SpecialCounter : Counter {
    std::string Kind() const { return "special"; }
};

// Counts destructions of C++ objects alive while a bound call throws.
int guardsDestroyed = 0;
struct Guard {
    ~Guard() { ++guardsDestroyed; }
};

int ThrowAfterGuard(int) {
    Guard guard;
    throw std::runtime_error("fixed failed");
}

// Overloads of one method given as template arguments.
std::string PutInt(Counter&, int) {
    return "int";
}
std::string PutText(Counter&, const std::string&) {
    return "string";
}
std::string PutPair(Counter&, int, int) {
    return "int,int";
}
std::string PutCounter(Counter&, Counter*) {
    return "counter";
}

enum class Status { DIS_CONNECT = 0, CONNECTED = 1, CONNECTING = 2 };

class Thing final : public engine::Component {
  public:
    int Ping() const { return 1; }
};

class BindingTest : public enginetest::EngineTest {
  protected:
    testing::InstalledLoader installed;
    LuaState state;

    void SetUp() override {
        EngineTest::SetUp();
        state.Start();
        ClassBuilder<Counter>(state, "Tessel.Counter")
            .Constructor<>()
            .Constructor<int>()
            .Method("Add", &Counter::Add)
            .Method(
                "Put", [](Counter&, int) { return std::string("int"); },
                [](Counter&, const std::string&) { return std::string("string"); },
                [](Counter&, int, int) { return std::string("int,int"); },
                [](Counter&, Counter*) { return std::string("counter"); })
            .Method("Fail",
                    [](Counter&) -> int {
                        Guard guard;
                        throw std::runtime_error("counter failed");
                    })
            .Property("value", &Counter::get, &Counter::set)
            .ReadOnly("doubled", [](const Counter& c) { return 2 * c.value; })
            .Field("label", &Counter::label)
            .Constant("MAX", 3)
            .Static("Twice", &Counter::Twice)
            .Static("Shared", &Counter::Shared)
            .Static("Copy", [](const Counter& c) { return c; })
            .StaticReadOnly("Instance", []() { return &Counter::Shared(); });
    }
    void Run(const std::string& source) { state.DoString(source); }
    LuaValue Eval(const std::string& expression) {
        Run("__result = " + expression);
        return state.GetGlobal("__result");
    }
    std::string ErrorOf(const std::string& source) {
        try {
            Run(source);
        } catch (const LuaException& error) {
            return error.message();
        }
        return "<no error>";
    }
};

TEST_F(BindingTest, MembersOfAClass) {
    Run("c = Tessel.Counter.New(5); c:Add(2); c.label = 'n'");
    EXPECT_EQ(Eval("c.value").asNumber(), 7);
    EXPECT_EQ(Eval("c.doubled").asNumber(), 14);
    EXPECT_EQ(Eval("c.label").asString(), "n");
    Run("c.value = 1");
    EXPECT_EQ(Eval("c:Add(0)").asNumber(), 1);
    EXPECT_EQ(Eval("Tessel.Counter.Twice(21)").asNumber(), 42);
    EXPECT_EQ(Eval("Tessel.Counter.Twice('21')").asNumber(), 42);  // one overload: C API rules
    EXPECT_EQ(Eval("Tessel.Counter.MAX").asNumber(), 3);
    EXPECT_EQ(Eval("tostring(Tessel.Counter)").asString(), "Tessel.Counter");
    EXPECT_EQ(Eval("c.noSuchMember").type(), LUA_TNIL);
}

TEST_F(BindingTest, OverloadsAreChosenByCountAndTypes) {
    const struct {
        const char* call;
        const char* chosen;
    } cases[] = {
        {"c:Put(1)", "int"},
        {"c:Put('s')", "string"},
        {"c:Put(1, 2)", "int,int"},
        {"c:Put(Tessel.Counter.New())", "counter"},
    };
    Run("c = Tessel.Counter.New()");
    for (const auto& c : cases)
        EXPECT_EQ(Eval(c.call).asString(), c.chosen) << c.call;
}

// The first line names the function, the argument (counted without self) that the
// closest overload refused and what was passed; the next lists the accepted signatures,
// the closest first.
TEST_F(BindingTest, CallsMatchingNoOverloadRaiseTheNamedErrorsWithTheAcceptedSignatures) {
    Run("c = Tessel.Counter.New()");
    const std::string put = "invalid arguments to method: Tessel.Counter.Put";
    std::string longExcerpt;
    for (int i = 0; i < 10; ++i)
        longExcerpt += "a\\\\\\\"\\x0a";
    const struct {
        const char* source;
        std::string message;
    } cases[] = {
        {"c:Put(true)", put + ": argument 1: expected number, got boolean (true)\n"
                              "expected: (number) or (string) or (Tessel.Counter?) or "
                              "(number, number)"},
        {"c:Put(1, 'two')", put + ": argument 2: expected number, got string (\"two\")\n"
                                  "expected: (number, number) or (number) or (string) or "
                                  "(Tessel.Counter?)"},
        {"c:Put(1, 2, 3)", put + ": expected 2 arguments, got 3\n"
                                 "expected: (number, number) or (number) or (string) or "
                                 "(Tessel.Counter?)"},
        {"c.Add(5)",
         "invalid arguments to method: Tessel.Counter.Add: called with '.': use ':'\n"
         "expected: (number)"},
        {"c:Add()",
         "invalid arguments to method: Tessel.Counter.Add: expected 1 arguments, got 0\n"
         "expected: (number)"},
        {"Tessel.Counter.Twice('x')",
         "invalid arguments to method: Tessel.Counter.Twice: argument 1: expected number, got "
         "string (\"x\")\nexpected: (number)"},
        // A long string is cut at 40 bytes; quotes, backslashes and control bytes are escaped.
        {"Tessel.Counter.Twice(('a\\\\\"\\n'):rep(20))",
         "invalid arguments to method: Tessel.Counter.Twice: argument 1: expected number, got "
         "string (\"" +
             longExcerpt + "\"...)\nexpected: (number)"},
        {"Tessel.Counter.New('x')",
         "invalid arguments to ctor method: Tessel.Counter.New: argument 1: expected number, got "
         "string (\"x\")\nexpected: (number) or ()"},
        {"c.value = 'x'",
         "invalid value for member Tessel.Counter.value: expected number, got string (\"x\")\n"
         "expected: (number)"},
    };
    for (const auto& c : cases) {
        // The caller's position comes first, as in Lua's own errors.
        EXPECT_EQ(ErrorOf("local first = 1\n" + std::string(c.source)), "chunk:2: " + c.message)
            << c.source;
    }
}

TEST_F(BindingTest, ErrorsOfBoundCallsCarryTheCallersPositionOnce) {
    ClassBuilder<Counter>(state, "Tessel.Counter").Static("CallBack", [](LuaFunction function) {
        function.Call();
    });
    EXPECT_EQ(ErrorOf("c = Tessel.Counter.New()\nc:Fail()"), "chunk:2: counter failed");
    // A script error raised further in has its own position and keeps it alone.
    EXPECT_EQ(ErrorOf("Tessel.Counter.CallBack(function()\n  error('inner')\nend)"),
              "chunk:2: inner");
}

TEST_F(BindingTest, SignaturesRecordKindParametersAndResults) {
    const detail::ClassRegistry& registry = state.classes();
    const auto find = [&](const std::string& name, detail::CallKind kind) {
        for (const auto& set : registry.overloadSets())
            if (set->qualifiedName == name && set->kind == kind)
                return set.get();
        return static_cast<detail::OverloadSet*>(nullptr);
    };
    const auto results = [&](const detail::Signature& signature) {
        std::string text;
        for (const detail::LuaType& type : signature.results)
            text += detail::DescribeType(registry, type);
        return text;
    };
    const detail::OverloadSet* add = find("Tessel.Counter.Add", detail::CallKind::Method);
    ASSERT_NE(add, nullptr);
    EXPECT_TRUE(add->overloads[0]->signature.hasSelf);
    EXPECT_EQ(detail::DescribeParams(registry, add->overloads[0]->signature), "(number)");
    EXPECT_EQ(results(add->overloads[0]->signature), "number");

    const detail::OverloadSet* made = find("Tessel.Counter.New", detail::CallKind::Constructor);
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(made->overloads.size(), 2u);
    EXPECT_FALSE(made->overloads[1]->signature.hasSelf);
    EXPECT_EQ(results(made->overloads[1]->signature), "Tessel.Counter");

    const detail::OverloadSet* setter = find("Tessel.Counter.value", detail::CallKind::Setter);
    ASSERT_NE(setter, nullptr);
    EXPECT_EQ(results(setter->overloads[0]->signature), "");  // returns nothing
    const detail::OverloadSet* shared = find("Tessel.Counter.Shared", detail::CallKind::Method);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(results(shared->overloads[0]->signature), "Tessel.Counter");
}

TEST_F(BindingTest, WritingReadOnlyMembersIsAScriptError) {
    Run("c = Tessel.Counter.New()");
    EXPECT_NE(ErrorOf("c.doubled = 1").find("cannot write read-only member Tessel.Counter.doubled"),
              std::string::npos);
    EXPECT_NE(
        ErrorOf("Tessel.Counter.MAX = 4").find("cannot write read-only member Tessel.Counter.MAX"),
        std::string::npos);
    EXPECT_NE(ErrorOf("c.missing = 1").find("cannot write unknown member Tessel.Counter.missing"),
              std::string::npos);
    EXPECT_EQ(Eval("Tessel.Counter.MAX").asNumber(), 3);
}

TEST_F(BindingTest, ExceptionInABoundCallBecomesAScriptErrorAfterCleanup) {
    guardsDestroyed = 0;
    Run("c = Tessel.Counter.New(); ok, err = pcall(c.Fail, c)");
    EXPECT_FALSE(Eval("ok").asBool());
    EXPECT_NE(Eval("err").asString().find("counter failed"), std::string::npos);
    EXPECT_EQ(guardsDestroyed, 1);
    EXPECT_NE(ErrorOf("c:Fail()").find("counter failed"), std::string::npos);
}

TEST_F(BindingTest, FunctionsGivenAsTemplateArgumentsCheckAndFailAsOtherBindings) {
    ClassBuilder<Counter>(state, "Tessel.Counter")
        .Static<&Counter::Twice>("FixedTwice")
        .Static<&ThrowAfterGuard>("FixedThrow")
        .Method<&Counter::Add>("FixedAdd")
        .Method<&PutInt, &PutText, &PutPair, &PutCounter>("FixedPut");
    LibraryBuilder(state, "FixedTool").Function<&Counter::Twice>("Twice");
    ClassBuilder<SpecialCounter>(state, "Tessel.SpecialCounter").Base<Counter>().Constructor<>();
    Run("c = Tessel.Counter.New(1); s = Tessel.SpecialCounter.New()");
    const struct {
        const char* call;
        double result;
    } calls[] = {
        {"Tessel.Counter.FixedTwice(21)", 42},
        {"Tessel.Counter.FixedTwice('4')", 8},  // numeric strings convert as with one overload
        {"FixedTool.Twice(5)", 10},
        {"c:FixedAdd(2)", 3},
        {"s:FixedAdd(4)", 4},  // an object of a derived class
    };
    for (const auto& c : calls)
        EXPECT_EQ(Eval(c.call).asNumber(), c.result) << c.call;
    // Several overloads: chosen by count and exact Lua types, in the order given.
    const struct {
        const char* call;
        const char* chosen;
    } overloads[] = {
        {"c:FixedPut(1)", "int"},        {"c:FixedPut('1')", "string"},
        {"c:FixedPut(1, 2)", "int,int"}, {"c:FixedPut(s)", "counter"},
        {"s:FixedPut(nil)", "string"},  // nil reads as "" before it reads as no object
    };
    for (const auto& c : overloads)
        EXPECT_EQ(Eval(c.call).asString(), c.chosen) << c.call;

    const struct {
        const char* source;
        const char* message;
    } failures[] = {
        {"Tessel.Counter.FixedTwice()", "invalid arguments to method: Tessel.Counter.FixedTwice"},
        {"Tessel.Counter.FixedTwice(1, 2)",
         "invalid arguments to method: Tessel.Counter.FixedTwice"},
        {"Tessel.Counter.FixedTwice('x')",
         "invalid arguments to method: Tessel.Counter.FixedTwice"},
        {"FixedTool.Twice({})", "invalid arguments to method: FixedTool.Twice"},
        {"c.FixedAdd(5)", "invalid arguments to method: Tessel.Counter.FixedAdd"},  // no self
        {"c:FixedAdd('x')", "invalid arguments to method: Tessel.Counter.FixedAdd"},
        {"Tessel.Counter.FixedThrow(1)", "fixed failed"},
        {"c:FixedPut(true)",
         "invalid arguments to method: Tessel.Counter.FixedPut: argument 1: expected number, got "
         "boolean (true)\nexpected: (number) or (string) or (Tessel.Counter?) or "
         "(number, number)"},
        {"c:FixedPut(1, 2, 3)", "Tessel.Counter.FixedPut: expected 2 arguments, got 3"},
        {"c.FixedPut(c, 2, 3, 4)", "Tessel.Counter.FixedPut: expected"},
        {"c.FixedPut(1)", "Tessel.Counter.FixedPut: called with '.': use ':'"},
        {"c.FixedPut(1, 2)", "Tessel.Counter.FixedPut: self: expected Tessel.Counter, got number"},
    };
    for (const auto& f : failures)
        EXPECT_NE(ErrorOf(f.source).find(f.message), std::string::npos) << f.source;

    guardsDestroyed = 0;
    Run("ok, err = pcall(Tessel.Counter.FixedThrow, 1)");
    EXPECT_FALSE(Eval("ok").asBool());
    EXPECT_NE(Eval("err").asString().find("fixed failed"), std::string::npos);
    EXPECT_EQ(guardsDestroyed, 1);
    EXPECT_EQ(state.GetTop(), 0);
}

// Members given as template arguments read, write and refuse as the run-time forms do.
int staticLevel = 0;
int StaticLevel() {
    return staticLevel;
}
void SetStaticLevel(int level) {
    staticLevel = level;
}

TEST_F(BindingTest, MembersGivenAsTemplateArgumentsReadWriteAndRefuseAsOtherBindings) {
    ClassBuilder<Counter>(state, "Tessel.Counter")
        .Property<&Counter::get, &Counter::set>("fixedValue")
        .ReadOnly<&Counter::get>("current")
        .Field<&Counter::label>("fixedLabel")
        .ReadOnlyField<&Counter::value>("raw")
        .StaticProperty<&StaticLevel, &SetStaticLevel>("level")
        .StaticReadOnly<&StaticLevel>("levelNow")
        .Constant<7>("FIXED_MAX");
    LibraryBuilder(state, "FixedLevels")
        .Property<&StaticLevel, &SetStaticLevel>("level")
        .ReadOnly<&StaticLevel>("levelNow");
    ClassBuilder<SpecialCounter>(state, "Tessel.FixedSpecial")
        .Base<Counter>()
        .Constructor<>()
        .ReadOnly<&SpecialCounter::Kind>("kind");
    Run("c = Tessel.Counter.New(4)");
    const struct {
        const char* source;  // run, then `result` read
        const char* result;
    } reads[] = {
        {"result = c.fixedValue", "4"},
        {"c.fixedValue = 7; result = c.current", "7"},
        {"c.fixedValue = '8'; result = c.raw", "8"},  // a numeric string, as for one setter
        {"c.fixedLabel = 'door'; result = c.fixedLabel", "door"},
        {"Tessel.Counter.level = 3; result = FixedLevels.levelNow", "3"},
        {"FixedLevels.level = 5; result = Tessel.Counter.levelNow", "5"},
        {"result = Tessel.FixedSpecial.New().kind", "special"},
        {"result = Tessel.Counter.FIXED_MAX", "7"},
    };
    for (const auto& r : reads) {
        Run(r.source);
        EXPECT_EQ(Eval("tostring(result)").asString(), r.result) << r.source;
    }
    const struct {
        const char* source;
        const char* message;
    } failures[] = {
        {"c.current = 1", "cannot write read-only member Tessel.Counter.current"},
        {"c.raw = 1", "cannot write read-only member Tessel.Counter.raw"},
        {"Tessel.Counter.FIXED_MAX = 1", "cannot write read-only member Tessel.Counter.FIXED_MAX"},
        {"Tessel.Counter.levelNow = 1", "cannot write read-only member Tessel.Counter.levelNow"},
        {"c.fixedValue = 'x'",
         "invalid value for member Tessel.Counter.fixedValue: expected number, "
         "got string (\"x\")"},
        {"c.fixedLabel = {}", "invalid value for member Tessel.Counter.fixedLabel"},
        {"FixedLevels.level = true", "invalid value for member FixedLevels.level"},
    };
    for (const auto& f : failures)
        EXPECT_NE(ErrorOf(f.source).find(f.message), std::string::npos)
            << f.source << ": " << ErrorOf(f.source);
}

TEST_F(BindingTest, ObjectsMadeByLuaAreFreedWithTheirUserdata) {
    const int before = liveCounters;
    Run("local a = Tessel.Counter.New(); local b = Tessel.Counter.Copy(a)");
    state.GC(LUA_GCCOLLECT, 0);
    EXPECT_EQ(liveCounters, before);
    Run("s = Tessel.Counter.Shared()");  // borrowed: never deleted by Lua
    Run("s = nil");
    state.GC(LUA_GCCOLLECT, 0);
    Counter::Shared().value = 9;
    EXPECT_EQ(Eval("Tessel.Counter.Instance.value").asNumber(), 9);
}

TEST_F(BindingTest, TheSameObjectIsAlwaysTheSameUserdata) {
    EXPECT_TRUE(Eval("rawequal(Tessel.Counter.Shared(), Tessel.Counter.Instance)").asBool());
    Run("function Same(a) return rawequal(a, Tessel.Counter.Shared()) end");
    const LuaValue shared = ToLuaValue(state.L(), &Counter::Shared());
    EXPECT_TRUE(state.CallFunction("Same", {shared})[0].asBool());
    EXPECT_EQ(FromLuaValue<Counter*>(state.L(), shared), &Counter::Shared());
    Run("c = Tessel.Counter.New(); same = Tessel.Counter.New()");
    EXPECT_FALSE(Eval("rawequal(c, same)").asBool());
}

TEST_F(BindingTest, BaseMembersAndStaticsReachThroughTheDerivedClass) {
    // Registered before its base is linked: lookups find the base once both exist.
    ClassBuilder<SpecialCounter>(state, "Tessel.SpecialCounter")
        .Base<Counter>()
        .Method("Kind", &SpecialCounter::Kind);
    EXPECT_TRUE(Eval("Tessel.SpecialCounter.New").isNil());  // a base's New makes no derived object
    ClassBuilder<SpecialCounter>(state, "Tessel.SpecialCounter").Constructor<>();
    Run("s = Tessel.SpecialCounter.New(); s:Add(4)");
    EXPECT_EQ(Eval("s.value").asNumber(), 4);
    EXPECT_EQ(Eval("s:Kind()").asString(), "special");
    EXPECT_EQ(Eval("Tessel.SpecialCounter.Twice(2)").asNumber(), 4);
    EXPECT_EQ(Eval("Tessel.SpecialCounter.MAX").asNumber(), 3);
    EXPECT_TRUE(Eval("rawequal(Tessel.SpecialCounter.Instance, Tessel.Counter.Shared())").asBool());
    EXPECT_EQ(Eval("Tessel.Counter.New():Put(s)").asString(), "counter");  // derived as base
    EXPECT_NE(ErrorOf("s.Kind(Tessel.Counter.New())")  // a base object is not a derived one
                  .find("invalid arguments to method: Tessel.SpecialCounter.Kind"),
              std::string::npos);
}

// A class's instance tables are built when its first object reaches Lua: members and a
// base registered after that are still found.
struct Torch {
    int level = 1;
    int Ping() const { return 7; }
};
struct HeadTorch : Torch {};

TEST_F(BindingTest, MembersAndBasesRegisteredAfterTheFirstObjectAreFound) {
    ClassBuilder<HeadTorch>(state, "Tessel.HeadTorch").Base<Torch>().Constructor<>();
    Run("d = Tessel.HeadTorch.New()");
    ClassBuilder<HeadTorch>(state, "Tessel.HeadTorch").Method("Twice", [](HeadTorch& lamp) {
        return 2 * lamp.level;
    });
    ClassBuilder<Torch>(state, "Tessel.Torch")
        .Method<&Torch::Ping>("Ping")
        .Field<&Torch::level>("level");
    Run("d.level = 5");
    EXPECT_EQ(Eval("d:Ping()").asNumber(), 7);
    EXPECT_EQ(Eval("d.level").asNumber(), 5);
    EXPECT_EQ(Eval("d:Twice()").asNumber(), 10);
    EXPECT_NE(
        ErrorOf("d.brightness = 1").find("cannot write unknown member Tessel.HeadTorch.brightness"),
        std::string::npos);
}

// Members reached through a base class or read from a destroyed object go through C
// functions before the bound one; the error still names the script line.
TEST_F(BindingTest, MemberErrorsCarryTheScriptPositionThroughBaseLookups) {
    ClassBuilder<SpecialCounter>(state, "Tessel.SpecialCounter").Base<Counter>().Constructor<>();
    ClassBuilder<engine::Component>(state, "Tessel.Component")
        .ReadOnly("enabled", &engine::Component::enabled);
    ClassBuilder<Thing>(state, "Tessel.Thing").Base<engine::Component>();
    engine::SceneObject* object = engine::SceneObject::Create("holder");
    Run("function Keep(t) kept = t end");
    state.GetFunction("Keep").Call(object->AddComponent<Thing>());
    engine::Engine::DestroyImmediate(object);
    EXPECT_EQ(ErrorOf("s = Tessel.SpecialCounter.New()\ns.value = 'fast'"),
              "chunk:2: invalid value for member Tessel.Counter.value: expected number, got string "
              "(\"fast\")\nexpected: (number)");
    EXPECT_EQ(ErrorOf("local x = 1\nreturn kept.enabled"),
              "chunk:2: the Tessel.Thing object has been destroyed");
}

TEST_F(BindingTest, EnumerationsAreReadOnlyWithIntToEnum) {
    EnumBuilder<Status>(state, "Tessel.SocketStatus")
        .Value("DIS_CONNECT", Status::DIS_CONNECT)
        .Value("CONNECTED", Status::CONNECTED)
        .Value("CONNECTING", Status::CONNECTING);
    EXPECT_EQ(Eval("Tessel.SocketStatus.CONNECTING").asNumber(), 2);
    EXPECT_TRUE(Eval("Tessel.SocketStatus.IntToEnum(1) == Tessel.SocketStatus.CONNECTED").asBool());
    EXPECT_TRUE(Eval("Tessel.SocketStatus.IntToEnum(7)").isNil());
    EXPECT_NE(ErrorOf("Tessel.SocketStatus.CONNECTED = 5").find("read-only"), std::string::npos);
    EXPECT_EQ(Eval("Tessel.SocketStatus.CONNECTED").asNumber(), 1);
}

TEST_F(BindingTest, LibrariesAndTypeArguments) {
    static int setting = 1;
    LibraryBuilder(state, "TesselTool")
        .Function("TypeOf", [](TypeName type) { return type.name; })
        .Function("Bytes", [](const std::vector<std::uint8_t>& bytes) { return bytes.size(); })
        .Function("Sum",
                  [](const std::vector<int>& items) {
                      int sum = 0;
                      for (int item : items)
                          sum += item;
                      return sum;
                  })
        .Function("Range",
                  [](int n) {
                      std::vector<int> items;
                      for (int i = 1; i <= n; ++i)
                          items.push_back(i * 10);
                      return items;
                  })
        .Property(
            "setting", []() { return setting; }, [](int v) { setting = v; });
    EXPECT_EQ(Eval("TesselTool.TypeOf(Tessel.Counter)").asString(), "Tessel.Counter");
    EXPECT_EQ(Eval("TesselTool.TypeOf('Tessel.Counter')").asString(), "Tessel.Counter");
    EXPECT_NE(ErrorOf("TesselTool.TypeOf({})").find("invalid arguments"), std::string::npos);
    EXPECT_EQ(Eval("TesselTool.Bytes('a\\0b')").asNumber(), 3);
    EXPECT_EQ(Eval("TesselTool.Sum({1, 2, 3})").asNumber(), 6);
    EXPECT_EQ(Eval("TesselTool.Range(3)[3]").asNumber(), 30);
    Run("TesselTool.setting = 5");
    EXPECT_EQ(setting, 5);
    EXPECT_EQ(Eval("getmetatable(TesselTool).__tostring").type(), LUA_TNIL);
}

TEST_F(BindingTest, DestroyedEngineObjectsAreRefused) {
    ClassBuilder<engine::Component>(state, "Tessel.Component");
    ClassBuilder<Thing>(state, "Tessel.Thing")
        .Base<engine::Component>()
        .Method("Ping", &Thing::Ping);
    engine::SceneObject* object = engine::SceneObject::Create("holder");
    Thing* thing = object->AddComponent<Thing>();
    state.GetFunction("print").Call();  // no-op: keeps the state warm
    Run("function Keep(t) kept = t; return t:Ping() end");
    EXPECT_EQ(state.GetFunction("Keep").Call<int>(thing), 1);
    EXPECT_TRUE(Eval("kept == kept").asBool());
    engine::Engine::DestroyImmediate(object);
    EXPECT_NE(ErrorOf("kept:Ping()").find("Tessel.Thing object has been destroyed"),
              std::string::npos);
    EXPECT_EQ(Eval("tostring(kept)").asString(), "null");
}

TEST_F(BindingTest, EngineObjectsReachLuaAsTheirMostDerivedClass) {
    ClassBuilder<engine::Component>(state, "Tessel.Component");
    ClassBuilder<Thing>(state, "Tessel.Thing")
        .Base<engine::Component>()
        .Method("Ping", &Thing::Ping);
    Thing* thing = engine::SceneObject::Create("holder")->AddComponent<Thing>();
    engine::Component* asComponent = thing;
    Run("function Ping(c) return c:Ping(), c end");
    const auto [ping, same] = state.GetFunction("Ping").Call<std::tuple<int, Thing*>>(asComponent);
    EXPECT_EQ(ping, 1);
    EXPECT_EQ(same, thing);
}

TEST_F(BindingTest, LuaFunctionsBecomeCallbacksWithIdentity) {
    using Handler = engine::Callback<void(int)>;
    static std::vector<Handler> handlers;
    handlers.clear();
    RegisterDelegate<void(int)>(state, "Action_int");
    LibraryBuilder(state, "Handlers")
        .Function("Add", [](Handler h) { handlers.push_back(std::move(h)); })
        .Function("Remove", [](const Handler& h) { std::erase(handlers, h); });
    Run("got = {}; obj = {}; function f(self, n) got[#got + 1] = (self == obj) and n or -n end"
        "; function g(n) got[#got + 1] = n * 100 end"
        "; function h(a, b) got[#got + 1] = b == nil and a or -1 end");
    Run("Handlers.Add(System.Action_int(f, obj)); Handlers.Add(g); "
        "Handlers.Add(System.Action_int(h))");
    ASSERT_EQ(handlers.size(), 3u);
    for (auto& handler : handlers)
        handler(2);
    EXPECT_EQ(Eval("got[1]").asNumber(), 2);
    EXPECT_EQ(Eval("got[2]").asNumber(), 200);
    EXPECT_EQ(Eval("got[3]").asNumber(), 2);  // no table: called without self

    Run("Handlers.Remove(System.Action_int(f, obj))");  // same function and table
    EXPECT_EQ(handlers.size(), 2u);
    Run("Handlers.Remove(g)");
    EXPECT_EQ(handlers.size(), 1u);
    Run("Handlers.Remove(System.Action_int(f, {}))");  // another table: not the same
    EXPECT_EQ(handlers.size(), 1u);
    EXPECT_TRUE(Eval("System.Action_int(f, obj) == System.Action_int(f, obj)").asBool());
    Run("d = System.Action_int(g); d:Invoke(3)");
    EXPECT_EQ(Eval("got[#got]").asNumber(), 300);
    handlers.clear();
}

TEST_F(BindingTest, BoundCallsFromCoroutinesMayCallBackIntoLua) {
    LibraryBuilder(state, "Relay").Function("Call", [](const LuaFunction& f, int x) {
        return f.Call<int>(x) + 1;
    });
    Run("co = coroutine.wrap(function(n)"
        "  local a = Relay.Call(function(v) return v * 10 end, n)"
        "  local b = coroutine.yield(a)"
        "  return Relay.Call(function(v) if v < 0 then error('negative') end return v end, b)"
        " end)");
    EXPECT_EQ(Eval("co(2)").asNumber(), 21);
    EXPECT_EQ(Eval("co(5)").asNumber(), 6);
    Run("ok, err = pcall(coroutine.wrap(function() return Relay.Call(function() error('inner') "
        "end, 0) end))");
    EXPECT_FALSE(Eval("ok").asBool());
    EXPECT_NE(Eval("err").asString().find("inner"), std::string::npos);
    EXPECT_EQ(state.GetTop(), 0);
}

}  // namespace
}  // namespace script
