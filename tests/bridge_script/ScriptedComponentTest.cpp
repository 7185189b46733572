/*
 * Checks how a component forwards engine lifecycle events to functions found in a bound Lua table.
 * Binding looks up the hooks once and keeps references to them, and frames, enabling and
 * destruction then call them. The Lua hooks write their name into a list that the tests read back,
 * while live reference counts show whether bindings are released. The keys looked up are spelled
 * onExable and onFiexdUpdate, so tables must use exactly these.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bridge/ScriptedComponent.h"
#include "bridge/ScriptedSeekerComponent.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/SceneObject.h"
#include "tests/bridge_script/ScriptTest.h"

namespace Tessel::testing {
namespace {

using ::testing::HasSubstr;

// Counts every call of a Lua function while it is installed.
class CallCounter {
  public:
    // The count is shared by all instances and reset here, so only one counter can be in use at a
    // time.
    explicit CallCounter(lua_State* L) : L_(L) {
        count_ = 0;
        lua_sethook(L_, &CallCounter::Hook, LUA_MASKCALL, 0);
    }
    // Takes the hook off the Lua state, so calls made after the counter's lifetime are not
    // counted.
    ~CallCounter() { lua_sethook(L_, nullptr, 0, 0); }
    int count() const { return count_; }

  private:
    // Lua reports C functions as "C" and the top level of a chunk as "main". Only real Lua
    // functions are counted, so running a test's source text does not add to the count by itself.
    static void Hook(lua_State* L, lua_Debug* event) {
        if (event->event == LUA_HOOKCALL && lua_getinfo(L, "S", event) && event->what &&
            std::string(event->what) == "Lua")
            ++count_;
    }
    lua_State* L_;
    // Static because the hook is a plain function pointer and receives no object to count in.
    static inline int count_ = 0;
};

class ScriptedComponentTest : public ScriptTest {
  protected:
    void SetUp() override {
        ScriptTest::SetUp();
        // Each hook notes the table's name with its own, such as "A:update". This shows which
        // table was passed as self as well as which hook ran.
        Run(R"(
            seen = {}
            function note(self, hook) seen[#seen + 1] = (self and self.name or "?") .. ":" .. hook end
            function behaviour(name)
                local t = { name = name }
                t.onExable = function(self) note(self, "enable") end
                t.onDisable = function(self) note(self, "disable") end
                t.onUpdate = function(self) note(self, "update") end
                t.onFiexdUpdate = function(self) note(self, "fixed") end
                t.onDestroy = function(self) note(self, "destroy") end
                return t
            end
            A = behaviour("A")
            B = behaviour("B")
        )");
        component_ = engine::SceneObject::Create("Scripted")->AddComponent<ScriptedComponent>();
    }
    // Clears the list after joining it, so each expectation covers only what happened since the
    // previous call.
    std::string Seen() {
        Run("joined = table.concat(seen, ','); seen = {}");
        return Text("joined");
    }

    // Owned by its scene object, so the pointer must not be used after a test destroys the
    // component.
    ScriptedComponent* component_ = nullptr;
};

// The component is already enabled when the table is bound, and binding does not make up for the
// missed enable call. The first entry is therefore an update.
TEST_F(ScriptedComponentTest, HooksFollowTheEngineLifecycle) {
    component_->SetLuaTableCallback(Table("A"));
    Frame(0.f);    // starts the component: one update
    Frame(0.02f);  // one fixed step, one update
    component_->SetEnabled(false);
    component_->SetEnabled(true);
    EXPECT_EQ(Seen(), "A:update,A:fixed,A:update,A:disable,A:enable");

    // Destroy takes effect at the end of the frame, so one more update comes before disable and
    // destroy.
    engine::Engine::Destroy(&component_->sceneObject());
    Frame(0.f);  // no fixed step, one update, then the destruction
    EXPECT_EQ(Seen(), "A:update,A:disable,A:destroy");
}

// Hooks that are already held stay as they are, so the old disable function runs although the
// table now has another. The update was missing at the first binding and is picked up by the
// second.
TEST_F(ScriptedComponentTest, RebindingTheSameTableOnlyFillsMissingHooks) {
    Run("A.onUpdate = nil");
    component_->SetLuaTableCallback(Table("A"));
    Run(R"(
        A.onUpdate = function(self) note(self, "new update") end
        A.onDisable = function(self) note(self, "replaced disable") end
    )");
    component_->SetLuaTableCallback(Table("A"));
    Frame(0.f);
    component_->SetEnabled(false);
    EXPECT_EQ(Seen(), "A:new update,A:disable");
}

TEST_F(ScriptedComponentTest, AnotherTableReleasesEveryHookFirst) {
    const int baseline = lua_.liveReferences();
    component_->SetLuaTableCallback(Table("A"));
    // One reference for the table and one for each of its five hooks.
    EXPECT_EQ(lua_.liveReferences(), baseline + 6);
    Run("B.onUpdate = nil; B.onFixedUpdate = B.onFiexdUpdate; B.onFiexdUpdate = nil");
    component_->SetLuaTableCallback(Table("B"));
    EXPECT_EQ(lua_.liveReferences(), baseline + 4);  // B, its destroy, enable and disable
    // Long enough for fixed steps and an update. Both must stay silent, because B has no update
    // and its physics hook sits under a key that is not looked up.
    Frame(0.04f);
    component_->SetEnabled(false);
    // Nothing of A is left, and a physics hook under another key is never called.
    EXPECT_EQ(Seen(), "B:disable");
}

// A missing hook has to be noticed when the table is bound, not by asking the script each frame.
// With only the update hook added, ten frames then cost exactly ten calls.
TEST_F(ScriptedComponentTest, ATableWithoutUpdateCostsNoScriptCallPerFrame) {
    Run("A.onUpdate = nil; A.onFiexdUpdate = nil");
    component_->SetLuaTableCallback(Table("A"));
    CallCounter calls(lua_.L());
    for (int i = 0; i < 10; ++i)
        Frame(0.02f);
    EXPECT_EQ(calls.count(), 0);
    Run("A.onUpdate = function() end");
    component_->SetLuaTableCallback(Table("A"));
    // Read after the binding, so any calls made by it do not count towards the ten frames.
    const int before = calls.count();
    for (int i = 0; i < 10; ++i)
        Frame(0.02f);
    EXPECT_EQ(calls.count() - before, 10);
}

// The reference count must return to the baseline on each way out: clearing, binding an empty
// table and destroying the component.
TEST_F(ScriptedComponentTest, ClearingAndDestructionReleaseEveryHandle) {
    const int baseline = lua_.liveReferences();
    component_->SetLuaTableCallback(Table("A"));
    component_->ClearLuaCallback();
    EXPECT_EQ(lua_.liveReferences(), baseline);
    EXPECT_TRUE(component_->GetLuaTable().empty());
    Frame();
    EXPECT_EQ(Seen(), "");

    component_->SetLuaTableCallback(Table("A"));
    component_->SetLuaTableCallback({});
    EXPECT_EQ(lua_.liveReferences(), baseline);

    // Released also when the destroy hook raises.
    Run("B.onDestroy = function(self) note(self, 'destroy'); error('destroy boom') end");
    component_->SetLuaTableCallback(Table("B"));
    // Disable runs before destroy, and the error raised by the destroy hook must not skip the
    // release of the handles.
    engine::Engine::DestroyImmediate(component_);
    EXPECT_EQ(Seen(), "B:disable,B:destroy");
    EXPECT_EQ(lua_.liveReferences(), baseline);
}

// An error does not unbind the hook, so each of the two frames calls it and logs its own
// exception.
TEST_F(ScriptedComponentTest, AFailingHookIsLoggedAndCalledAgainNextFrame) {
    Run(R"(
        A.onUpdate = function(self) note(self, "update"); error("update boom") end
    )");
    component_->SetLuaTableCallback(Table("A"));
    Frame(0.f);
    Frame(0.f);
    EXPECT_EQ(Seen(), "A:update,A:update");
    int errors = 0;
    // Counts only exceptions with this hook's text, so other log entries do not disturb the
    // result.
    for (const auto& entry : log_.entries())
        if (entry.severity == engine::LogSeverity::Exception &&
            entry.message.find("update boom") != std::string::npos)
            ++errors;
    EXPECT_EQ(errors, 2);
}

// The usual class pattern: the hooks are methods of a class table reached through the
// instance's metatable.
TEST_F(ScriptedComponentTest, HooksOfAClassStyleTableAreCalled) {
    // The instance holds nothing but its name, so each hook is found through __index. Entries
    // starting with "I" show that self is the instance and not the class table.
    Run(R"(
        Behaviour = {}
        Behaviour.__index = Behaviour
        function Behaviour:onExable() note(self, "enable") end
        function Behaviour:onUpdate() note(self, "update") end
        function Behaviour:onFiexdUpdate() note(self, "fixed") end
        Instance = setmetatable({ name = "I" }, Behaviour)
    )");
    component_->SetLuaTableCallback(Table("Instance"));
    component_->SetEnabled(false);
    component_->SetEnabled(true);
    Frame(0.f);    // starts the component: one update
    Frame(0.02f);  // one fixed step, one update
    EXPECT_EQ(Seen(), "I:enable,I:update,I:fixed,I:update");
}

// "onEnable" / "onFixedUpdate" instead of the framework's names: one warning per table.
TEST_F(ScriptedComponentTest, UsualHookNamesInsteadOfTheFrameworksAreWarnedOfOncePerTable) {
    // Usual has both hooks under names that are not looked up. Both also has the key that is, so
    // its extra onEnable is no sign of a mistake and must not warn.
    Run(R"(
        Usual = { onEnable = function() end, onFixedUpdate = function() end }
        Both = { onEnable = function() end, onExable = function() end }
    )");
    auto warnings = [&] {
        int count = 0;
        for (const auto& entry : log_.entries())
            count += entry.severity == engine::LogSeverity::Warning &&
                     entry.message.find("\"onEnable\"") != std::string::npos;
        return count;
    };
    component_->SetLuaTableCallback(Table("Usual"));
    ASSERT_EQ(warnings(), 1);
    // The two wrong names are reported together in one warning.
    EXPECT_THAT(log_.entries().back().message, HasSubstr("\"onFixedUpdate\""));
    auto* other = engine::SceneObject::Create("Other")->AddComponent<ScriptedComponent>();
    // Another component binds the same table. No second warning may follow, so the memory of
    // warned tables cannot belong to a single component.
    other->SetLuaTableCallback(Table("Usual"));
    component_->SetLuaTableCallback(Table("Both"));
    EXPECT_EQ(warnings(), 1);
}

// The error comes from the lookup during binding, where a caller can still react. It is therefore
// thrown as a LuaException, unlike errors from running hooks, which are logged.
TEST_F(ScriptedComponentTest, AnIndexThatRaisesIsReportedToTheBinder) {
    Run("Raising = setmetatable({}, { __index = function() error('no such field') end })");
    try {
        component_->SetLuaTableCallback(Table("Raising"));
        ADD_FAILURE() << "no error";
    } catch (const script::LuaException& error) {
        EXPECT_THAT(error.message(), HasSubstr("no such field"));
    }
}

// The seeker is created by its registered name on the same object. Looking up the other type by
// name must still give the original component.
TEST_F(ScriptedComponentTest, TheSeekerIsItsOwnRegisteredType) {
    auto* seeker = component_->sceneObject().AddComponent("ScriptedSeekerComponent");
    ASSERT_NE(seeker, nullptr);
    EXPECT_NE(dynamic_cast<ScriptedSeekerComponent*>(seeker), nullptr);
    EXPECT_EQ(component_->sceneObject().GetComponent("ScriptedComponent"), component_);
    EXPECT_EQ(seeker->TypeName(), "ScriptedSeekerComponent");
}

}  // namespace
}  // namespace Tessel::testing
