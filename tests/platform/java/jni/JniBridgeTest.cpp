// Static calls through the bridge on a real Java VM: every argument and result type,
// the method lookup by parameter types, missing classes and methods, Java exceptions,
// and many calls without growth.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/java/JavaClass.h"
#include "tests/platform/java/jni/JvmFixture.h"
#include "tests/platform/java/jni/TestSink.h"

namespace java::jni::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new JvmEnvironment);

using Longs = std::vector<std::int64_t>;

bool CallBoolean(const std::string& className, const std::string& method,
                 const std::vector<Value>& args) {
    return JavaClass::ForName(className).CallStaticBoolean(method, args);
}
bool Types(const std::string& method, const std::vector<Value>& args) {
    return CallBoolean("tessel.test.Types", method, args);
}
void CallTypes(const std::string& method, const std::vector<Value>& args) {
    JavaClass::ForName("tessel.test.Types").CallStatic(method, args);
}

// The text of the JavaException the call throws ("" when it throws none).
template <class Call>
std::string ErrorOf(Call call) {
    try {
        call();
    } catch (const JavaException& error) {
        return error.what();
    }
    return "";
}

struct TextCase {
    const char* name;
    std::string utf8;
    Longs codePoints;
};

const TextCase kWellFormed[] = {
    {"empty", "", {}},
    {"ascii", "plain", {'p', 'l', 'a', 'i', 'n'}},
    {"embedded NUL", std::string("a\0b", 3), {'a', 0, 'b'}},
    {"only NUL", std::string("\0", 1), {0}},
    {"two and three bytes", "\xC3\xA9\xE2\x82\xAC", {0xE9, 0x20AC}},
    {"emoji", "\xF0\x9F\x98\x80", {0x1F600}},
    {"emoji between NULs", std::string("\0\xF0\x9F\x8E\xAE\0", 6), {0, 0x1F3AE, 0}},
    {"last code point", "\xF4\x8F\xBF\xBF", {0x10FFFF}},
};

TEST(JniStringTest, ScriptStringsReachJavaAsTheirCodePoints) {
    for (const TextCase& c : kWellFormed)
        EXPECT_TRUE(Types("hasCodePoints", {c.utf8, c.codePoints})) << c.name;
}

TEST(JniStringTest, BytesThatAreNotUtf8ReachJavaAsReplacementCharacters) {
    const TextCase cases[] = {
        {"stray byte",
         "a\xFF"
         "b",
         {'a', 0xFFFD, 'b'}},
        {"lone continuation", "\x80", {0xFFFD}},
        {"modified UTF-8 NUL is overlong", "\xC0\x80", {0xFFFD, 0xFFFD}},
        {"overlong three bytes", "\xE0\x80\xAF", {0xFFFD, 0xFFFD, 0xFFFD}},
        {"encoded surrogate", "\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},
        {"past U+10FFFF", "\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
        {"truncated at the end", "a\xF0\x9F\x98", {'a', 0xFFFD}},
        {"truncated before ASCII", "\xE2\x82x", {0xFFFD, 'x'}},
    };
    for (const TextCase& c : cases)
        EXPECT_TRUE(Types("hasCodePoints", {c.utf8, c.codePoints})) << c.name;
}

TEST(JniStringTest, JavaStringsArriveAsUtf8) {
    for (const TextCase& c : kWellFormed) {
        auto sink = std::make_shared<Sink>();
        CallTypes("echoCodePoints", {c.codePoints, sink});
        EXPECT_THAT(sink->values(), ElementsAre(Value(c.utf8))) << c.name;
    }
    auto sink = std::make_shared<Sink>();
    CallTypes("echoLoneSurrogates", {sink});
    CallTypes("echoNulls", {sink});
    EXPECT_THAT(sink->values(), ElementsAre(Value(std::string("a\xEF\xBF\xBD"
                                                              "b\xEF\xBF\xBD")),
                                            Value(std::string()), Value(Longs{})));
}

TEST(JniNumberTest, IntsAndDoublesKeepTheirExtremesBothWays) {
    using Int = std::numeric_limits<std::int32_t>;
    using Real = std::numeric_limits<double>;
    const std::pair<std::int32_t, const char*> ints[] = {
        {Int::min(), "-2147483648"}, {-1, "-1"}, {0, "0"}, {Int::max(), "2147483647"}};
    for (const auto& [value, text] : ints) {
        EXPECT_TRUE(Types("isInt", {value, std::string(text)})) << text;
        auto sink = std::make_shared<Sink>();
        CallTypes("echoInt", {value, sink});
        EXPECT_THAT(sink->values(), ElementsAre(Value(value))) << text;
    }
    const std::pair<double, const char*> doubles[] = {{Real::max(), "1.7976931348623157E308"},
                                                      {Real::lowest(), "-1.7976931348623157E308"},
                                                      {Real::min(), "2.2250738585072014E-308"},
                                                      {Real::denorm_min(), "4.9E-324"},
                                                      {-0.0, "-0.0"},
                                                      {Real::infinity(), "Infinity"},
                                                      {-Real::infinity(), "-Infinity"},
                                                      {Real::quiet_NaN(), "NaN"},
                                                      {0.1, "0.1"}};
    for (const auto& [value, text] : doubles) {
        EXPECT_TRUE(Types("isDouble", {value, std::string(text)})) << text;
        auto sink = std::make_shared<Sink>();
        CallTypes("echoDouble", {value, sink});
        ASSERT_EQ(sink->values().size(), 1u);
        const double back = std::get<double>(sink->values()[0]);
        EXPECT_EQ(std::signbit(back), std::signbit(value)) << text;
        if (value == value)
            EXPECT_EQ(back, value) << text;
        else
            EXPECT_NE(back, back) << text;
    }
}

TEST(JniNumberTest, BooleansBothWays) {
    for (const bool flag : {true, false}) {
        EXPECT_EQ(Types("isTrue", {flag}), flag);
        auto sink = std::make_shared<Sink>();
        CallTypes("echoFlag", {flag, sink});
        EXPECT_THAT(sink->values(), ElementsAre(Value(flag)));
    }
    auto sink = std::make_shared<Sink>();
    CallTypes("echoAll", {std::string("x\xF0\x9F\x98\x80"), std::int32_t{-7}, 2.5, sink});
    EXPECT_THAT(sink->values(),
                ElementsAre(Value(std::string("x\xF0\x9F\x98\x80|-7|2.500000|true"))));
}

TEST(JniLongArrayTest, ArraysOfZeroAndTenThousandAndExtremes) {
    using Long = std::numeric_limits<std::int64_t>;
    EXPECT_TRUE(Types("isLongs", {Longs{}, std::string("[]")}));
    EXPECT_TRUE(
        Types("isLongs", {Longs{Long::min(), -1, 0, Long::max()},
                          std::string("[-9223372036854775808, -1, 0, 9223372036854775807]")}));
    const std::int64_t step = 3'000'000'007, offset = 1'234'567;
    Longs series(10'000);
    for (std::size_t i = 0; i < series.size(); ++i)
        series[i] = static_cast<std::int64_t>(i) * step - offset;
    EXPECT_TRUE(Types("isSeries", {series, std::int32_t{10'000}, Longs{step, offset}}));
    series[9'999] += 1;
    EXPECT_FALSE(Types("isSeries", {series, std::int32_t{10'000}, Longs{step, offset}}));

    for (const Longs& values : {Longs{}, series}) {
        auto sink = std::make_shared<Sink>();
        CallTypes("echoLongs", {values, sink});
        EXPECT_THAT(sink->values(), ElementsAre(Value(values))) << values.size();
    }
}

class Done final : public Proxy {
  public:
    Done() : Proxy("tessel.test.Lookup$Listener") {
        Implement<>("onDone", [] {});
    }
};

TEST(JniLookupTest, MethodsAreFoundByTheArgumentsAsJavaChoosesOverloads) {
    struct Case {
        const char* what;
        std::string method;
        std::vector<Value> args;
        bool result;
    };
    const auto listener = std::make_shared<Done>();
    const Case cases[] = {
        {"a listener fills an Object parameter", "takesObject", {listener}, true},
        {"a listener fills its interface", "takesListener", {listener}, true},
        {"the most specific overload wins", "pick", {listener}, true},
        {"a String goes to the Object overload", "pick", {std::string("s")}, false},
        {"an exact int beats widening to long", "exact", {std::int32_t{1}}, true},
        {"an int widens to long", "widened", {std::int32_t{-5}, std::string("-5")}, true},
        {"an int widens to double", "asDouble", {std::int32_t{3}, std::string("3.0")}, true},
        {"an int is boxed for Integer", "boxed", {std::int32_t{42}, std::string("42")}, true},
        {"a double is boxed for Number", "number", {2.5, std::string("2.5")}, true},
        {"a String fills CharSequence", "chars", {std::string("abc"), std::string("abc")}, true},
        {"a long[] fills Object", "array", {Longs{1, 2, 3}, std::int32_t{3}}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CallBoolean("tessel.test.Lookup", c.method, c.args), c.result) << c.what;
}

TEST(JniLookupTest, MissingClassesAndMethodsAreNamedInTheError) {
    struct Case {
        const char* what;
        std::function<void()> call;
        std::string error;
    };
    const auto lookup = [](const std::string& method, std::vector<Value> args, bool boolean) {
        return [=] {
            const JavaClass type = JavaClass::ForName("tessel.test.Lookup");
            boolean ? (void)type.CallStaticBoolean(method, args) : type.CallStatic(method, args);
        };
    };
    const Case cases[] = {
        {"a missing class", [] { JavaClass::ForName("tessel.test.Missing"); },
         "java.lang.ClassNotFoundException: tessel.test.Missing"},
        {"a missing method", lookup("nope", {std::string("x")}, false),
         "java.lang.NoSuchMethodError: no static method tessel.test.Lookup.nope(String)"},
        {"arguments no overload takes", lookup("pick", {std::int32_t{1}, std::int32_t{2}}, true),
         "java.lang.NoSuchMethodError: no static method tessel.test.Lookup.pick(int, int) "
         "returning boolean"},
        {"an instance method", lookup("instanceMethod", {std::string("x")}, true),
         "no static method tessel.test.Lookup.instanceMethod(String) returning boolean"},
        {"another result type", lookup("notBoolean", {}, true),
         "no static method tessel.test.Lookup.notBoolean() returning boolean"},
        {"a boolean method called for no result", lookup("exact", {std::int32_t{1}}, false),
         "no static method tessel.test.Lookup.exact(int)"},
        {"a double does not narrow to int", lookup("exact", {1.0}, true),
         "no static method tessel.test.Lookup.exact(double) returning boolean"},
        {"two overloads and neither more specific",
         lookup("both", {std::string("a"), std::string("b")}, false),
         "java.lang.NoSuchMethodError: 2 static methods take tessel.test.Lookup.both(String, "
         "String) and none is the most specific"},
        {"a listener interface that does not exist",
         lookup("takesObject", {std::make_shared<Named>("tessel.test.NoSuch$Listener")}, true),
         "java.lang.ClassNotFoundException: tessel.test.NoSuch$Listener"},
        {"a class whose initializer fails",
         [] { JavaClass::ForName("tessel.test.BrokenInit").CallStatic("run", {}); },
         "java.lang.ExceptionInInitializerError"},
    };
    for (const Case& c : cases) {
        EXPECT_THAT(ErrorOf(c.call), HasSubstr(c.error)) << c.what;
        EXPECT_TRUE(Types("isTrue", {true})) << "after " << c.what;
    }
}

TEST(JniExceptionTest, AJavaExceptionBecomesTheErrorAndTheNextCallWorks) {
    const std::string error = ErrorOf([] {
        JavaClass::ForName("tessel.test.Failing")
            .CallStatic("fail", {std::string("boom \xE2\x9C\x93")});
    });
    EXPECT_THAT(error, StartsWith("java.lang.IllegalStateException: boom \xE2\x9C\x93\n"
                                  "\tat tessel.test.Failing.inner(Failing.java:"));
    EXPECT_THAT(error, HasSubstr("\n\tat tessel.test.Failing.fail(Failing.java:"));
    EXPECT_TRUE(Types("isTrue", {true}));

    EXPECT_THAT(ErrorOf([] { CallBoolean("tessel.test.Failing", "failWithoutMessage", {}); }),
                StartsWith("java.lang.UnsupportedOperationException\n\tat "));
    EXPECT_TRUE(Types("isTrue", {true}));
}

TEST(JniExceptionTest, AListenerFailureGoesBackToJavaAsAnException) {
    auto sink = std::make_shared<Sink>();
    EXPECT_TRUE(CallBoolean("tessel.test.Failing", "listenerFailureReachesJava", {sink}));
    EXPECT_TRUE(sink->values().empty());
    EXPECT_TRUE(Types("behavesAsAnObject", {sink}));
    EXPECT_TRUE(sink->values().empty()) << "Object's methods reached the listener";
}

std::size_t HeapInUse() {
    return mallinfo2().uordblks;
}

// Each round makes the calls the facade makes most: a String and an int, a boolean
// result, a listener, a long[].
void ManyCalls(int count) {
    const auto sink = std::make_shared<Sink>();
    for (int i = 0; i < count; ++i) {
        ASSERT_TRUE(Types("isInt", {std::int32_t{i}, std::to_string(i)}));
        if (i % 100 == 0) {
            CallTypes("echoLongs", {Longs{i, -i}, sink});
            ASSERT_TRUE(Types("behavesAsAnObject", {sink}));
        }
    }
}

TEST(JniGrowthTest, AHundredThousandCallsKeepLocalReferencesAndMemoryFlat) {
    ManyCalls(100'000);  // the VM compiles and caches what it needs
    // A leaked local reference per call warns at once (the VM checks the table's capacity
    // on every JNI call); leaked C++ or global references show as heap growth in every
    // round, where the VM's own growth (its compilers, its caches) settles: the smaller
    // growth of two rounds counts.
    std::ptrdiff_t growth = std::numeric_limits<std::ptrdiff_t>::max();
    for (int round = 0; round < 2; ++round) {
        const std::size_t before = HeapInUse();
        ManyCalls(100'000);
        growth = std::min(growth, static_cast<std::ptrdiff_t>(HeapInUse() - before));
    }
    EXPECT_EQ(VmOutput::FirstLineWith("JNI local refs"), "");
    EXPECT_LT(growth, 100'000 * 4) << "bytes of heap in use per round of 100,000 calls";
}

}  // namespace
}  // namespace java::jni::testing
