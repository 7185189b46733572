// SceneObjectContainer: Add and Get, entries authored in a prefab, and scripts' use.

#include <gtest/gtest.h>

#include "platform/assets/Prefab.h"
#include "platform/assets/SceneDescription.h"
#include "sceneutil/SceneObjectContainer.h"
#include "tests/sceneutil/SceneUtilFixture.h"

namespace Tessel::testing {
namespace {

using engine::SceneObject;

using ContainerTest = SceneUtilTest;

TEST_F(ContainerTest, AddAppendsOrReplacesInPlaceAndGetReadsOnlyAuthoredReferences) {
    SceneObject* holder = SceneObject::Create("holder");
    auto* container = holder->AddComponent<SceneObjectContainer>();
    EXPECT_EQ(container->Get("coin"), nullptr) << "no array yet";
    SceneObject* first = SceneObject::Create("first");
    SceneObject* second = SceneObject::Create("second");
    container->Add("coin", first, false);
    container->Add("gem", second, false);
    ASSERT_EQ(container->objectArray().size(), 2u);
    engine::Weak<SceneObject> firstHandle(first);
    SceneObject* third = SceneObject::Create("third");
    container->Add("coin", third, true);
    EXPECT_FALSE(firstHandle) << "destroyed at once";
    ASSERT_EQ(container->objectArray().size(), 2u) << "stored in the same entry";
    EXPECT_EQ(container->objectArray()[0]->sceneObject.get(), third);
    EXPECT_EQ(container->Get("coin"), nullptr) << "Add never sets obj";
    container->Add("gem", third, false);
    EXPECT_TRUE(engine::IsAlive(second)) << "kept without destoryOld";
    EXPECT_EQ(container->objectArray()[1]->sceneObject.get(), third);
}

TEST_F(ContainerTest, EmptySlotsAreSkippedAndNamesMatchExactly) {
    auto* container = SceneObject::Create("holder")->AddComponent<SceneObjectContainer>();
    SceneObject* target = SceneObject::Create("target");
    auto entry = std::make_shared<SceneObjectIndex>("Coin", nullptr);
    entry->obj = target;
    container->SetObjectArray({nullptr, entry});
    EXPECT_EQ(container->Get("Coin"), target);
    EXPECT_EQ(container->Get("coin"), nullptr);
    container->Add("new", target, false);
    EXPECT_EQ(container->objectArray().size(), 3u);
    EXPECT_EQ(container->objectArray()[0], nullptr) << "the copy keeps the empty slot";
}

TEST_F(ContainerTest, EntriesAuthoredInAPrefabResolveAgainstItsTree) {
    const nlohmann::json prefab = {
        {"name", "Hud"},
        {"components",
         {{{"type", "Tessel.SceneObjectContainer"},
           {"properties",
            {{"objectArray",
              {{{"name", "counter"}, {"sceneObject", "Top/Counter"}, {"obj", "Top/Counter"}},
               {{"name", "self"}, {"obj", "."}},
               {{"name", "lost"}, {"sceneObject", "Nowhere"}}}}}}}}},
        {"children", {{{"name", "Top"}, {"children", {{{"name", "Counter"}}}}}}}};
    const std::string name = AddPrefabBundle("hud", prefab);
    Lua("hud = TesselUIUtil.CreateUI('" + name + "')");
    SceneObject* hud = SceneObject::Find("Hud");
    ASSERT_NE(hud, nullptr);
    auto* container = hud->GetComponent<SceneObjectContainer>();
    ASSERT_NE(container, nullptr);
    SceneObject* counter = &hud->node().Find("Top/Counter")->sceneObject();
    EXPECT_EQ(container->Get("counter"), counter);
    EXPECT_EQ(container->Get("self"), hud);
    ASSERT_EQ(container->objectArray().size(), 3u);
    EXPECT_EQ(container->objectArray()[2]->sceneObject.get(), nullptr);
    // Scripts reach it like any component.
    Lua("box = hud:GetComponent(Tessel.SceneObjectContainer); found = box:Get('counter'); "
        "box:Add('extra', hud, false); entries = box.objectArray");
    EXPECT_EQ(Eval<std::string>("found.name"), "Counter");
    EXPECT_EQ(Eval<int>("#entries"), 4);
    EXPECT_EQ(Eval<std::string>("entries[4].name"), "extra");
    EXPECT_TRUE(Eval<bool>("entries[4].sceneObject == hud and entries[4].obj == nil"));
    Lua("box.objectArray = {Tessel.SceneObjectIndex.New('only', hud)}");
    EXPECT_EQ(container->objectArray().size(), 1u);
}

// The replaced object's onDestroy runs inside Add and may itself Add to the container.
TEST_F(ContainerTest, AddReenteredFromTheReplacedObjectsOnDestroy) {
    struct Case {
        const char* hook;  // body of the old object's onDestroy
        int entries;
        const char* extraName;  // the name of the last entry
    };
    const Case cases[] = {
        {"for i = 1, 16 do box:Add('extra' .. i, other, false) end", 17, "extra16"},
        {"box:Add('coin', other, true)", 1, "coin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hook);
        Lua(std::string(R"(
            box = Engine.SceneObject.New('holder'):AddComponent(Tessel.SceneObjectContainer)
            old = Engine.SceneObject.New('old')
            other = Engine.SceneObject.New('other')
            box:Add('coin', old, false)
            TesselUIUtil.SetLuaClassHandler(old, {onDestroy = function() )") +
            c.hook + R"( end})
            new = Engine.SceneObject.New('new')
            box:Add('coin', new, true)
            entries = box.objectArray
        )");
        EXPECT_EQ(Eval<int>("#entries"), c.entries);
        EXPECT_TRUE(Eval<bool>("entries[1].name == 'coin' and entries[1].sceneObject == new"));
        EXPECT_EQ(Eval<std::string>("entries[#entries].name"), c.extraName);
        EXPECT_TRUE(Eval<bool>("other ~= nil and other.name == 'other'")) << "kept";
    }
}

// The container and the SDK component are also globals: the same class tables.
TEST_F(ContainerTest, GlobalNamesBesideTheTesselOnes) {
    for (const char* name : {"SceneObjectContainer", "ScriptedSdkComponent"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(Eval<bool>(std::string("type(") + name + ") == 'table' and rawequal(" + name +
                               ", Tessel." + name + ")"));
    }
    Lua("holder = Engine.SceneObject.New('holder'); box = holder:AddComponent(SceneObjectContainer)"
        "; box:Add('self', holder, false)");
    EXPECT_TRUE(Eval<bool>("holder:GetComponent(Tessel.SceneObjectContainer) == box"));
    EXPECT_EQ(Eval<int>("#box.objectArray"), 1);
}

TEST_F(ContainerTest, MalformedAuthoredEntriesAreRefused) {
    const char* bad[] = {
        R"({"name": "x"})", R"([{"sceneObject": "a"}])",
        R"([{"name": 3}])", R"([{"name": "x", "obj": 5}])",
        R"([1])",           "not json",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        std::vector<ContainerEntry> entries;
        std::string error;
        EXPECT_FALSE(ParseContainerEntries(text, entries, error));
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
}  // namespace Tessel::testing
