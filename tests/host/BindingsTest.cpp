/*
 * Exercises the engine and runtime classes as Lua scripts see them. The fixture starts a host with
 * an almost empty entry script; a test then runs Lua source in that host's state, lets engine
 * frames pass where the result depends on time, and reads the outcome back through Lua globals,
 * the captured log or the C++ objects themselves. Values cross between separate chunks only as
 * globals, because a chunk's locals end with it. Errors raised by bindings are compared by a part
 * of their text.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "bridge/CS2LuaCallbackHandle.h"
#include "bridge/ScriptedComponent.h"
#include "core/MainThreadRun.h"
#include "core/TesselSetting.h"
#include "platform/engine/Prefs.h"
#include "platform/engine/Time.h"
#include "platform/script/ClassInfo.h"
#include "tests/host/HostTest.h"

namespace Tessel::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Gives each test a freshly started host in host_ and shortens the helpers of HostTest, which take
// the host as an argument, to versions that use this one.
class BindingsTest : public HostTest {
  protected:
    void SetUp() override {
        HostTest::SetUp();
        // The base SetUp has to run first: it installs the loader from which the host reads its
        // entry script.
        host_ = StartHost(kPlainLaunch);
        // A null state means the start failed. The fatal assertion keeps the test body from
        // running on it, and the captured log is printed because the reason for the failure is
        // found there.
        ASSERT_NE(host_->lua(), nullptr) << ::testing::PrintToString(log_.messages());
    }
    void TearDown() override {
        // These settings are static and outlive the host, so a test that changes them from a
        // script would otherwise affect the tests after it.
        TesselSetting::IsLAN = false;
        TesselSetting::PerformanceConfigLevel = TesselEffectLevel::Undefined;
        HostTest::TearDown();
    }

    void Run(const std::string& source) { HostTest::Run(host_, source); }
    template <class T>
    T Global(const std::string& name) {
        return HostTest::Global<T>(host_, name);
    }
    // The message of the error that `source` raises ("" when it raises none).
    std::string ErrorOf(const std::string& source) { return LuaErrorOf(host_, source); }

    // Comes from AddComponent on a scene object; the fixture never deletes it.
    LuaManager* host_ = nullptr;
};

TEST_F(BindingsTest, FailedCallsRaiseTheirFixedTexts) {
    struct Case {
        const char* source;
        const char* error;
    };
    // The error text has to name the full bound path of the method or constructor, or state that
    // the member is read-only. Assigning to an enumeration value must fail as well, so scripts
    // cannot change TesselEffectLevel.High for one another.
    const Case cases[] = {
        {"Tessel.MainThreadRun.Instance:WaitFramesAndExecute('x', 'y')",
         "invalid arguments to method: Tessel.MainThreadRun.WaitFramesAndExecute"},
        {"Tessel.LuaManager.Instance:CallFunction(1, 2, 3)",
         "invalid arguments to method: Tessel.LuaManager.CallFunction"},
        {"Engine.SceneObject.New({})", "invalid arguments to ctor method: Engine.SceneObject.New"},
        {"Engine.SceneObject.Find(nil, 1)", "invalid arguments to method: Engine.SceneObject.Find"},
        {"TesselEffectLevel.High = 9", "TesselEffectLevel"},
        {"Tessel.LuaManager.Instance = nil", "cannot write read-only member"},
        {"Tessel.SingletonComponent_Tessel_LuaManager.Exists = false",
         "cannot write read-only member"},
        {"Engine.Time.deltaTime = 1", "cannot write read-only member"},
        {"Engine.SceneObject.New('a').activeSelf = false", "cannot write read-only member"},
        {"Tessel.LuaManager.Instance:DoFile('nowhere.lua')",
         "cannot open nowhere.lua: No such file or directory"},
    };
    Frame();  // MainThreadRun is added below; the host is enough for most cases
    // The first case calls a method on MainThreadRun.Instance, so the component has to exist
    // before the loop for the call to reach its argument check.
    engine::SceneObject::Create("Services")->AddComponent<MainThreadRun>();
    for (const Case& c : cases)
        EXPECT_THAT(ErrorOf(c.source), HasSubstr(c.error)) << c.source;
}

TEST_F(BindingsTest, EnumerationsAndSettings) {
    // IntToEnum(3) has to equal the named value, while 9 matches no value and gives nil instead of
    // an error. The two settings are written from Lua and checked in C++, and the level is also
    // read back in Lua.
    Run(R"(
        high = TesselEffectLevel.IntToEnum(3) == TesselEffectLevel.High
        none = TesselEffectLevel.IntToEnum(9) == nil
        forced = TesselEffectLevel.ForceHightest
        TesselSetting.IsLAN = true
        TesselSetting.PerformanceConfigLevel = TesselEffectLevel.Low
        readBack = TesselSetting.PerformanceConfigLevel
    )");
    EXPECT_TRUE(Global<bool>("high"));
    EXPECT_TRUE(Global<bool>("none"));
    // Global<int> reads through asNumber, so this also shows that an enumeration value can be
    // taken as its number.
    EXPECT_EQ(Global<int>("forced"), 4);
    EXPECT_TRUE(TesselSetting::IsLAN);
    EXPECT_EQ(TesselSetting::PerformanceConfigLevel, TesselEffectLevel::Low);
    EXPECT_EQ(Global<int>("readBack"), 1);
}

TEST_F(BindingsTest, SingletonBaseTablesOfferInstanceAndExists) {
    // MainThreadRun has not been added yet, so Exists must be false here, while the host that runs
    // this script already exists.
    Run(R"(
        before = Tessel.MainThreadRun.Exists
        hostSame = Tessel.SingletonComponent_Tessel_LuaManager.Instance == Tessel.LuaManager.Instance
        hostExists = Tessel.LuaManager.Exists
    )");
    // Added between the two chunks: Exists has to turn true in the same state, which it could not
    // if the first answer were kept.
    engine::SceneObject::Create("Services")->AddComponent<MainThreadRun>();
    Run(R"(
        after = Tessel.MainThreadRun.Exists
        runSame = Tessel.SingletonComponent_Tessel_MainThreadRun.Instance == Tessel.MainThreadRun.Instance
        runName = tostring(Tessel.MainThreadRun.Instance)
    )");
    EXPECT_FALSE(Global<bool>("before"));
    // The singleton's base table and the class's own table must give the same instance, so scripts
    // may go through either one.
    EXPECT_TRUE(Global<bool>("hostSame"));
    EXPECT_TRUE(Global<bool>("hostExists"));
    EXPECT_TRUE(Global<bool>("after"));
    EXPECT_TRUE(Global<bool>("runSame"));
    EXPECT_THAT(Global<std::string>("runName"), HasSubstr("Tessel.MainThreadRun"));
}

TEST_F(BindingsTest, ClassesAreBoundWithTheirBases) {
    const std::pair<const char*, const char*> cases[] = {
        {"ScriptedComponent", "Engine.Component"},
        {"ScriptedSeekerComponent", "ScriptedComponent"},
        {"GameLauncher", "Engine.Component"},
        {"Tessel.MainThreadRun", "Tessel.SingletonComponent_Tessel_MainThreadRun"},
        {"Tessel.SingletonComponent_Tessel_MainThreadRun", "Engine.Component"},
        {"Tessel.LuaManager", "Tessel.SingletonComponent_Tessel_LuaManager"},
        {"Tessel.SingletonComponent_Tessel_LuaManager", "Engine.Component"},
        {"Engine.Component", "Engine.Object"},
        {"Engine.SceneObject", "Engine.Object"},
    };
    // The lookup goes by the registered name, and the base is compared by name too. Both pointers
    // are asserted first, because the next line reads through them.
    for (const auto& [name, base] : cases) {
        const script::detail::ClassInfo* info = host_->lua()->classes().FindByName(name);
        ASSERT_NE(info, nullptr) << name;
        ASSERT_NE(info->Base(), nullptr) << name;
        EXPECT_EQ(info->Base()->name, base) << name;
    }
}

// The dots of the module name become slashes in the file name the loader is asked for. The
// module's table is used directly, and twice(21) gives 42 only if the right file was served.
TEST_F(BindingsTest, RequireWithDotsAsksForTheSlashPath) {
    // Served from tests/host/lua/game/util/math.lua.
    Run("result = require('game.util.math').twice(21)");
    EXPECT_EQ(Global<int>("result"), 42);
}

TEST_F(BindingsTest, TesselDebugWritesAtEachSeverity) {
    // Drops whatever the host logged while starting, so the entries below can be addressed by
    // index.
    log_.Clear();
    Run(R"(
        TesselDebug.Log("info " .. 1)
        TesselDebug.Log(nil)
        TesselDebug.LogWarning(12.5)
        TesselDebug.LogError("bad", Engine.SceneObject.New("ctx"))
        TesselDebug.LogErrorInEditor("editor")
        TesselDebug.LogException("thrown")
    )");
    const auto entries = log_.entries();
    // Fatal, because the checks after it index up to entries[5].
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries[0].message, "info 1");
    // nil is logged as the word Null and is not refused as a missing argument.
    EXPECT_EQ(entries[1].message, "Null");
    EXPECT_EQ(entries[2].message, "12.5");
    EXPECT_EQ(entries[2].severity, engine::LogSeverity::Warning);
    EXPECT_EQ(entries[3].severity, engine::LogSeverity::Error);
    // The scene object passed after the message is looked for by its name, ctx, in the entry's
    // stack text.
    EXPECT_THAT(entries[3].stack, HasSubstr("ctx"));
    EXPECT_EQ(entries[4].severity, engine::LogSeverity::Error);
    EXPECT_EQ(entries[5].severity, engine::LogSeverity::Exception);
    // An exception logged from a script carries the Lua traceback, so the calling script line can
    // be found.
    EXPECT_THAT(entries[5].stack, HasSubstr("stack traceback"));
}

TEST_F(BindingsTest, TesselDebugLogOfSeveralValuesWritesThemAllAsPrintDoes) {
    log_.Clear();
    Run(R"(
        TesselDebug.Log("score", 12, nil, {lives = 3, items = {"sword"}}, true)
        TesselDebug.Log({1, 2})
    )");
    const auto entries = log_.entries();
    ASSERT_EQ(entries.size(), 2u);
    // Values are joined with tabs. Strings are quoted inside a table but not at the top level, nil
    // becomes Null, and items comes before lives although the script lists lives first.
    EXPECT_EQ(entries[0].message, "score\t12\tNull\t{items = {\"sword\"}, lives = 3}\ttrue");
    EXPECT_EQ(entries[0].severity, engine::LogSeverity::Info);
    // One value is its text, as before.
    EXPECT_THAT(entries[1].message, ::testing::StartsWith("table: "));
}

TEST_F(BindingsTest, MainThreadRunFromScripts) {
    engine::SceneObject::Create("Services")->AddComponent<MainThreadRun>();
    // Three callbacks are registered before any frame runs: one that waits two frames and two
    // queued ones, the second with a parameter. Each appends to the same list, so the order of the
    // list is the order in which they ran.
    Run(R"(
        local run = Tessel.MainThreadRun.Instance
        order = {}
        handle = run:WaitFramesAndExecute(2, function() order[#order + 1] = "frames" end)
        run:RunOnMainThread(function() order[#order + 1] = "queued" end)
        run:RunOnMainThread(function(value) order[#order + 1] = "para:" .. value end, "v")
    )");
    // The first frame empties the queue in the order it was filled; the two-frame wait has counted
    // only one frame and stays silent.
    Frame();
    Run("first = table.concat(order, ',')");
    // The second frame completes the wait. The handle kept by the script must then report that it
    // is no longer running.
    Frame();
    Run("second = table.concat(order, ','); running = handle.running");
    EXPECT_EQ(Global<std::string>("first"), "queued,para:v");
    EXPECT_EQ(Global<std::string>("second"), "queued,para:v,frames");
    EXPECT_FALSE(Global<bool>("running"));
}

TEST_F(BindingsTest, EngineTimeFollowsTheFrames) {
    // The length given to Frame becomes the delta time. At the initial time scale the scaled and
    // unscaled values are equal, so both read 0.1.
    Frame(0.1f);
    Run("dt, udt, frames = Engine.Time.deltaTime, Engine.Time.unscaledDeltaTime, "
        "Engine.Time.frameCount");
    EXPECT_FLOAT_EQ(Global<float>("dt"), 0.1f);
    EXPECT_FLOAT_EQ(Global<float>("udt"), 0.1f);
    EXPECT_EQ(Global<int>("frames"), engine::Time::frameCount());
    // The scale set by the script must reach the engine and shape the next frame: 0.1 s at a scale
    // of 0.5 gives a delta of 0.05 s.
    Run("Engine.Time.timeScale = 0.5");
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 0.5f);
    Frame(0.1f);
    Run("dt = Engine.Time.deltaTime");
    EXPECT_FLOAT_EQ(Global<float>("dt"), 0.05f);
}

TEST_F(BindingsTest, SceneObjectsFromScripts) {
    // Builds a parent and a child purely from Lua and records each relation as a boolean. A
    // component can be added by its class table and fetched by its name, and both ways must give
    // the same object; an unknown type name gives nil, not an error.
    Run(R"(
        local root = Engine.SceneObject.New("Root")
        local child = Engine.SceneObject.New("Child")
        child.transform:SetParent(root.transform, false)
        child.transform.localPosition = Vector3.New(1, 2, 3)
        child.layer = 5
        found = Engine.SceneObject.Find("Root") == root
        parentOk = child.transform.parent == root.transform
        childOk = root.transform:GetChild(0).sceneObject == child and root.transform.childCount == 1
        pathOk = root.transform:Find("Child") == child.transform
        x = child.transform.position.x
        layer = child.layer
        byTable = child:AddComponent(ScriptedComponent)
        byName = child:GetComponent("ScriptedComponent")
        sameComponent = byTable == byName and byTable.sceneObject == child
        unknown = child:AddComponent("No.Such.Type") == nil
        child:SetActive(false)
        inactive = not child.activeSelf and not byTable.isActiveAndEnabled
        defaultName = Engine.SceneObject.New().name
    )");
    EXPECT_TRUE(Global<bool>("found"));
    EXPECT_TRUE(Global<bool>("parentOk"));
    EXPECT_TRUE(Global<bool>("childOk"));
    EXPECT_TRUE(Global<bool>("pathOk"));
    // Root was never moved, so the child's world position equals the local position (1, 2, 3) it
    // was given.
    EXPECT_FLOAT_EQ(Global<float>("x"), 1.f);
    EXPECT_EQ(Global<int>("layer"), 5);
    EXPECT_TRUE(Global<bool>("sameComponent"));
    EXPECT_TRUE(Global<bool>("unknown"));
    EXPECT_TRUE(Global<bool>("inactive"));
    EXPECT_EQ(Global<std::string>("defaultName"), "SceneObject");
    // The child is a local of the Lua chunk, so the C++ side reaches it through Root. Finding the
    // component there shows that the script changed the real scene and not a Lua-side copy.
    auto* child = engine::SceneObject::Find("Root")
                      ->node()
                      .GetChild(0)
                      ->sceneObject()
                      .GetComponent<ScriptedComponent>();
    EXPECT_NE(child, nullptr);
}

TEST_F(BindingsTest, DestroyedObjectsAndTheirNodesAreRefused) {
    // The three globals keep Lua references to the object, its node and a component beyond the
    // object's own life.
    Run(R"(
        obj = Engine.SceneObject.New("Doomed")
        node = obj.transform
        comp = obj:AddComponent(ScriptedComponent)
        Engine.SceneObject.Destroy(obj)
        stillThere = Engine.SceneObject.Find("Doomed") ~= nil
    )");
    EXPECT_TRUE(Global<bool>("stillThere"));  // destroyed at the end of the frame
    // The first frame carries out the destruction.
    Frame();
    Frame();  // memory of destroyed objects is released at frame end
    // Reads through all three kinds of reference, and a write through the node, must raise a Lua
    // error instead of touching the destroyed object.
    for (const char* use : {"return obj.name", "return node.position", "return comp.enabled",
                            "node.localScale = Vector3.New(1, 1, 1)"})
        EXPECT_THAT(ErrorOf(use), HasSubstr("has been destroyed")) << use;
    // tostring is the exception: it gives "null" for a destroyed object, so a script can still log
    // such a reference.
    Run("gone = Engine.SceneObject.Find('Doomed') == nil; text = tostring(obj)");
    EXPECT_TRUE(Global<bool>("gone"));
    EXPECT_EQ(Global<std::string>("text"), "null");
}

TEST_F(BindingsTest, DestroyWithDelayAndImmediate) {
    // DestroyImmediate takes effect within the chunk, so the Find right after it already misses
    // the object. The delayed Destroy counts engine time.
    Run(R"(
        later = Engine.SceneObject.New("Later")
        now = Engine.SceneObject.New("Now")
        Engine.SceneObject.Destroy(later, 0.1)
        Engine.SceneObject.DestroyImmediate(now)
        nowGone = Engine.SceneObject.Find("Now") == nil
    )");
    EXPECT_TRUE(Global<bool>("nowGone"));
    // Only 0.05 s of the 0.1 s delay has passed, so the object must still be found.
    Frame(0.05f);
    EXPECT_NE(engine::SceneObject::Find("Later"), nullptr);
    // The total is now 0.05 + 0.06 = 0.11 s, past the delay. One more short frame runs before the
    // object is expected to be gone.
    Frame(0.06f);
    Frame(0.01f);
    EXPECT_EQ(engine::SceneObject::Find("Later"), nullptr);
}

TEST_F(BindingsTest, InstantiateCopiesTheTreeUnderTheGivenParent) {
    // The original gets a child with a position and a component, so the copy can be checked below
    // its top level as well.
    Run(R"(
        local original = Engine.SceneObject.New("Original")
        local part = Engine.SceneObject.New("Part")
        part.transform:SetParent(original.transform, false)
        part.transform.localPosition = Vector3.New(0, 4, 0)
        part:AddComponent(ScriptedComponent)
        local holder = Engine.SceneObject.New("Holder")
        copy = Engine.SceneObject.Instantiate(original, holder.transform)
        copyPart = copy.transform:Find("Part")
        ok = copy ~= original and copy.transform.parent == holder.transform
             and copyPart.localPosition.y == 4
             and copyPart.sceneObject:GetComponent(ScriptedComponent) ~= nil
    )");
    // True only if the copy is a different object, hangs under Holder, and its Part kept both the
    // local height of 4 and the component.
    EXPECT_TRUE(Global<bool>("ok"));
    // A copy placed inside its own original copies the tree as it was before.
    Run(R"(
        local part = Engine.SceneObject.Find("Original/Part")
        local inner = Engine.SceneObject.Instantiate(part.transform.parent.sceneObject, part.transform)
        innerOk = inner.transform.parent == part.transform and inner.transform.childCount == 1
                  and inner.transform:GetChild(0).childCount == 0
    )");
    // Original holds Part, so the inner copy has one child, the copied Part. That one has no
    // children: the copy just placed under Part is not itself copied, which would otherwise repeat
    // without end.
    EXPECT_TRUE(Global<bool>("innerOk"));
    EXPECT_THAT(ErrorOf("Engine.SceneObject.Instantiate(nil)"),
                HasSubstr("invalid arguments to method: Engine.SceneObject.Instantiate"));
}

TEST_F(BindingsTest, PrefsFromScripts) {
    // The key is deleted first so that a value stored earlier cannot hide the default of 7.
    Run(R"(
        Engine.Prefs.DeleteKey("bind.int")
        missing = Engine.Prefs.GetInt("bind.int", 7)
        Engine.Prefs.SetInt("bind.int", 3)
        Engine.Prefs.SetFloat("bind.float", 1.5)
        has = Engine.Prefs.HasKey("bind.int")
    )");
    EXPECT_EQ(Global<int>("missing"), 7);
    EXPECT_TRUE(Global<bool>("has"));
    // Read through the C++ side, which shows that scripts and engine code share one store.
    EXPECT_EQ(engine::Prefs::GetInt("bind.int"), 3);
    EXPECT_FLOAT_EQ(engine::Prefs::GetFloat("bind.float"), 1.5f);
    // Clears the stored values so they do not carry over into later tests.
    engine::Prefs::DeleteKey("bind.int");
    engine::Prefs::DeleteKey("bind.float");
}

TEST_F(BindingsTest, EngineWaitsAreDrivenByEngineFrames) {
    // One coroutine passes through each kind of wait and notes the frame number on waking. The
    // second is stopped at once; had it survived, its 0.05 s wait would end during the frames
    // below and add "never" to the log, breaking the exact comparison. The last line keeps the
    // error of a wait called outside a coroutine.
    Run(R"(
        log = {}
        local function note(text) log[#log + 1] = text .. "@" .. Engine.Time.frameCount end
        StartCoroutine(function()
            note("start")
            Yield(nil)
            note("yield")
            WaitForEndOfFrame()
            note("endOfFrame")
            WaitForFixedUpdate()
            note("fixed")
            WaitForSeconds(0.09)
            note("seconds")
        end)
        stopped = StartCoroutine(function()
            WaitForSeconds(0.05)
            note("never")
        end)
        StopCoroutine(stopped)
        outside = select(2, pcall(WaitForSeconds, 1))
    )");
    // Taken before the first Frame call. The coroutine has already run up to its Yield by now, so
    // "start" carries exactly this number.
    const int f = engine::Time::frameCount();
    // Eight frames cover the offsets 0 to 7; the last note is due at offset 6.
    for (int i = 0; i < 8; ++i)
        Frame(0.02f);
    Run("result = table.concat(log, ',')");
    // Builds an expected note such as "fixed@" followed by f + 1, so the test does not depend on
    // how many frames the engine has already counted.
    const auto at = [f](const char* what, int offset) {
        return std::string(what) + "@" + std::to_string(f + offset);
    };
    // Yield resumes after the next frame's updates; the end-of-frame wait in that same
    // frame; the fixed step opens the frame after; 0.09 s of 0.02 s frames takes five more.
    EXPECT_EQ(Global<std::string>("result"), at("start", 0) + "," + at("yield", 0) + "," +
                                                 at("endOfFrame", 0) + "," + at("fixed", 1) + "," +
                                                 at("seconds", 6));
    EXPECT_THAT(Global<std::string>("outside"), HasSubstr("must be called inside a coroutine"));
}

TEST_F(BindingsTest, ScriptedComponentFromScripts) {
    // The component calls onUpdate with the table itself as self, so the count is kept in the
    // table. GetLuaTable has to return that same table, not a copy.
    Run(R"(
        local obj = Engine.SceneObject.New("Scripted")
        comp = obj:AddComponent(ScriptedComponent)
        behaviour = { updates = 0 }
        function behaviour:onUpdate() self.updates = self.updates + 1 end
        comp:SetLuaTableCallback(behaviour)
        same = comp:GetLuaTable() == behaviour
    )");
    Frame();
    Frame();
    // The count is saved before the callback is cleared, so the two frames so far give 2.
    Run("updates = behaviour.updates; comp:ClearLuaCallback(); cleared = comp:GetLuaTable() == "
        "nil");
    // A frame after the clearing must leave the count at 2.
    Frame();
    Run("after = behaviour.updates");
    EXPECT_TRUE(Global<bool>("same"));
    EXPECT_EQ(Global<int>("updates"), 2);
    EXPECT_TRUE(Global<bool>("cleared"));
    EXPECT_EQ(Global<int>("after"), 2);
}

TEST_F(BindingsTest, CallbackHandlesPassEngineObjectsAsTheirBoundClasses) {
    Run("function onEvent(obj, value) got = obj.name .. ':' .. value .. ':' .. tostring(obj == "
        "found) end");
    // Created in C++, so the object first reaches Lua through the Find below and then again as a
    // callback argument.
    engine::SceneObject* button = engine::SceneObject::Create("Button");
    Run("found = Engine.SceneObject.Find('Button')");
    CS2LuaCallbackHandle handle;
    handle.SetLuaHandle(host_->lua()->GetFunction("onEvent"));
    // The script compares the argument with the object it found itself: the two must be equal in
    // Lua. 0.5 is exact in binary, so its text is simply 0.5.
    handle.Call(button, 0.5f);
    EXPECT_EQ(Global<std::string>("got"), "Button:0.5:true");

    // No frame may run between this and the call below, which still goes through button to reach
    // its node.
    engine::Engine::DestroyImmediate(button);
    log_.Clear();
    handle.Call(&button->node(), 1);  // the script reads a destroyed object: logged, swallowed
    // One entry for the error raised in the script, and the call returns normally to C++.
    EXPECT_EQ(log_.entries().size(), 1u);
}

TEST_F(BindingsTest, CallbackConstructorsKeepIdentityAndCanBeCalled) {
    // Wrapping the same function twice gives callbacks that compare equal; adding an owner makes a
    // different one. Equality matters wherever a handler has to be found again by a newly built
    // wrapper.
    Run(R"(
        local function f(n) got = n end
        local owner = {}
        a, b = System.Action_int(f), System.Action_int(f)
        c = System.Action_int(f, owner)
        same, other = a == b, a == c
        a:Invoke(5)
        local bytes = System.Action_Tessel_ByteArray(function(array) text = array:ToUTF8String() end)
        bytes:Invoke(Tessel.ByteArray.CreateFromUtf8("héllo"))
    )");
    EXPECT_TRUE(Global<bool>("same"));
    EXPECT_FALSE(Global<bool>("other"));
    EXPECT_EQ(Global<int>("got"), 5);
    // The é takes two bytes in UTF-8, so this also shows that the text passes through the byte
    // array unchanged.
    EXPECT_EQ(Global<std::string>("text"), "héllo");
}

TEST_F(BindingsTest, FilesAndGzipFromScripts) {
    // The seed and the engine clock go into the directory name to keep it apart from other runs.
    // The directory is not created here, nor is its subfolder a; the first write has to create
    // them.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() /
        ("tessel-bindings-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-" + std::to_string(engine::Time::realtimeSinceStartup()));
    // Set through _G, so the chunks below can use dir as an ordinary global.
    host_->lua()->GetTable("_G").Set("dir", dir.string());
    // Each file is read with the same flag it was written with. Reading a file that does not exist
    // gives nil instead of raising an error.
    Run(R"(
        local F = Tessel.FileHelper
        F.WriteAllText(dir .. "/a/text.txt", "plain text", false)
        F.WriteAllBytes(dir .. "/b.bin", "\0\1\2", true)
        F.WriteJsonObj(dir .. "/c.json", { name = "x", list = { 1, 2.5, true }, empty = {} }, false, false)
        text = F.ReadAllText(dir .. "/a/text.txt", false)
        bytes = F.ReadAllBytes(dir .. "/b.bin", true)
        json = F.ReadAllText(dir .. "/c.json", false)
        missing = F.ReadAllText(dir .. "/none.txt", false) == nil
        local Z = Tessel.ZipLibUtils
        roundTrip = Z.Uncompress(Z.Compress("abc" .. string.rep("z", 100))) == "abc" .. string.rep("z", 100)
        zipNew = Z.New() ~= nil
        classesNew = F.New() ~= nil and TesselDebug.New() ~= nil and TesselSetting.New() ~= nil
        local array = Tessel.ByteArray.CreateFromUtf8("packed")
        array:Compress()
        array:UnCompress()
        arrayText, arrayLength = array:ToUTF8String(), array.Length
    )");
    EXPECT_EQ(Global<std::string>("text"), "plain text");
    // The explicit length of 3 is needed because the data starts with a zero byte, at which a
    // plain literal would end. The zero must survive the way through Lua and the file.
    EXPECT_EQ(Global<std::string>("bytes"), std::string("\0\1\2", 3));
    const std::string json = Global<std::string>("json");
    // Members are checked one by one, so the test does not depend on the order in which the
    // table's keys are written.
    EXPECT_THAT(json, HasSubstr("\"name\":\"x\""));
    EXPECT_THAT(json, HasSubstr("\"list\":[1,2.5,true]"));
    // An empty table could be a list or an object; it is written as an object.
    EXPECT_THAT(json, HasSubstr("\"empty\":{}"));
    EXPECT_TRUE(Global<bool>("missing"));
    EXPECT_TRUE(Global<bool>("roundTrip"));
    EXPECT_TRUE(Global<bool>("zipNew"));
    EXPECT_TRUE(Global<bool>("classesNew"));
    EXPECT_EQ(Global<std::string>("arrayText"), "packed");
    // "packed" is six bytes, so the length is back to that of the text after compressing and
    // uncompressing.
    EXPECT_EQ(Global<int>("arrayLength"), 6);

    // A table that contains itself has no end; the writer has to stop at a depth limit and raise
    // an error.
    EXPECT_THAT(ErrorOf("local t = {}; t.self = t; Tessel.FileHelper.WriteJsonObj(dir .. "
                        "'/d.json', t, false, false)"),
                HasSubstr("nested too deeply"));
    EXPECT_THAT(ErrorOf("Tessel.FileHelper.ReadAllBytes(1, 2, 3)"),
                HasSubstr("invalid arguments to method: Tessel.FileHelper.ReadAllBytes"));
    // No arguments, a number as the path, a string as a flag, and missing flags: all must be
    // refused under the method's name.
    for (const char* call :
         {"Tessel.FileHelper.WriteJsonObj()", "Tessel.FileHelper.WriteJsonObj(1, {}, false, false)",
          "Tessel.FileHelper.WriteJsonObj(dir .. '/e.json', {}, 'no', false)",
          "Tessel.FileHelper.WriteJsonObj(dir .. '/e.json', {})"})
        EXPECT_THAT(ErrorOf(call),
                    HasSubstr("invalid arguments to method: Tessel.FileHelper.WriteJsonObj"))
            << call;
    // The refused calls must not leave a file behind, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(dir / "e.json"));
    // Only the presence of an error is checked here, not its wording.
    EXPECT_THAT(ErrorOf("Tessel.ZipLibUtils.Uncompress('not gzip')"), Not(::testing::IsEmpty()));
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace Tessel::testing
