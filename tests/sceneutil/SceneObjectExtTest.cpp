// SceneObjectExt: paths, child search, re-parenting, copies, the root search and
// component removal, with its log texts.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "bridge/ScriptedComponent.h"
#include "sceneutil/SceneObjectExt.h"
#include "tests/core/EngineTest.h"
#include "tests/support/LogCapture.h"

namespace Tessel::testing {
namespace {

using engine::Node;
using engine::SceneObject;
using engine::Vector3;
using Ext = SceneObjectExt;

class SceneObjectExtTest : public EngineTest {
  protected:
    // Top/a/b/c
    void SetUp() override {
        EngineTest::SetUp();
        top_ = SceneObject::Create("Top");
        a_ = SceneObject::Create("a", &top_->node());
        b_ = SceneObject::Create("b", &a_->node());
        c_ = SceneObject::Create("c", &b_->node());
    }
    SceneObject *top_ = nullptr, *a_ = nullptr, *b_ = nullptr, *c_ = nullptr;
    LogCapture log_;
};

TEST_F(SceneObjectExtTest, HierarchyPaths) {
    struct Case {
        Node* obj;
        Node* root;
        const char* path;
    };
    const Case cases[] = {
        {&c_->node(), &top_->node(), "a/b/c"}, {&c_->node(), nullptr, "Top/a/b/c"},
        {&c_->node(), &a_->node(), "b/c"},     {&top_->node(), &top_->node(), ""},
        {nullptr, &top_->node(), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Ext::GetHierarchyWithRoot(c.obj, c.root), c.path);
    SceneObject* stranger = SceneObject::Create("stranger");
    EXPECT_THROW(Ext::GetHierarchyWithRoot(&c_->node(), &stranger->node()), std::invalid_argument);
}

TEST_F(SceneObjectExtTest, ChildTransformSearch) {
    // OkBtn comes first in sibling order, so only the case-sensitive match skips it.
    SceneObject* panel = SceneObject::Create("panel");
    SceneObject* okBtn = SceneObject::Create("OkBtn", &panel->node());
    SceneObject* ok = SceneObject::Create("ok", &panel->node());
    SceneObject* label = SceneObject::Create("ok_btn_label", &ok->node());
    SceneObject* rootBtn = SceneObject::Create("btn_root");
    SceneObject::Create("btn", &rootBtn->node());
    struct Case {
        SceneObject* root;
        const char* name;
        bool exact;
        SceneObject* found;
    };
    const Case cases[] = {
        {panel, "btn", false, label},
        {rootBtn, "btn", false, rootBtn},
        {panel, "Btn", false, okBtn},
        {panel, "ok_btn_label", true, label},
        {panel, "ok/ok_btn_label", true, label},
        {panel, "btn", true, nullptr},
        {panel, "label", true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node* found = Ext::GetChildTransform(&c.root->node(), c.name, c.exact);
        EXPECT_EQ(found ? &found->sceneObject() : nullptr, c.found);
    }
}

TEST_F(SceneObjectExtTest, TheRootSearchLooksAtThirtyTwoNodes) {
    std::vector<SceneObject*> chain{SceneObject::Create("level0")};
    for (int level = 1; level <= 32; ++level)
        chain.push_back(
            SceneObject::Create("level" + std::to_string(level), &chain.back()->node()));
    auto* at31 = chain[31]->AddComponent<ScriptedComponent>();
    auto* at32 = chain[32]->AddComponent<ScriptedComponent>();
    EXPECT_EQ(Ext::GetTransformRoot(at31), &chain[0]->node());
    EXPECT_EQ(Ext::GetTransformRoot(at32), nullptr);
    EXPECT_EQ(Ext::GetTransformRoot(chain[0]->AddComponent<ScriptedComponent>()),
              &chain[0]->node());
}

TEST_F(SceneObjectExtTest, RemoveChildrenDetachesWithoutDestroying) {
    SceneObject* extra1 = SceneObject::Create("x", &top_->node());
    SceneObject* extra2 = SceneObject::Create("y", &top_->node());
    Ext::RemoveChildren(top_);
    Frame();
    EXPECT_EQ(top_->node().childCount(), 0);
    for (SceneObject* child : {a_, extra1, extra2}) {
        EXPECT_TRUE(engine::IsAlive(child));
        EXPECT_EQ(child->node().parent(), nullptr);
    }
}

// Calls RemoveChildren on its own node from one of its hooks.
class RemovesChildrenIn final : public engine::Component {
  public:
    bool inDisable = false;  // else in OnDestroy

  protected:
    void OnDisable() override {
        if (inDisable)
            Ext::RemoveChildren(&node());
    }
    void OnDestroy() override {
        if (!inDisable)
            Ext::RemoveChildren(&node());
    }
};

// The engine refuses to move the children of a node being destroyed: the call tries
// each child once and ends.
TEST_F(SceneObjectExtTest, RemoveChildrenFromTheHooksOfANodeBeingDestroyedEnds) {
    struct Case {
        const char* name;
        bool inDisable;
        bool immediate;
    };
    const Case cases[] = {
        {"OnDestroy, destroyed at once", false, true},
        {"OnDestroy, destroyed at the frame's end", false, false},
        {"OnDisable, destroyed at once", true, true},
        {"OnDisable, destroyed at the frame's end", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log_.Clear();
        SceneObject* parent = SceneObject::Create("parent");
        std::vector<engine::Weak<SceneObject>> children;
        for (const char* name : {"x", "y", "z"})
            children.emplace_back(SceneObject::Create(name, &parent->node()));
        parent->AddComponent<RemovesChildrenIn>()->inDisable = c.inDisable;
        engine::Weak<SceneObject> held(parent);
        if (c.immediate)
            engine::Engine::DestroyImmediate(parent);
        else
            engine::Engine::Destroy(parent);
        Frame();
        EXPECT_FALSE(held);
        EXPECT_LE(log_.At(engine::LogSeverity::Error).size(), children.size())
            << "at most one refusal per child";
        for (const auto& child : children) {
            if (child) {
                EXPECT_EQ(child->node().parent(), nullptr) << "a child that lives was detached";
            }
        }
    }
}

TEST_F(SceneObjectExtTest, ChangeParentResetsPlacementAndTakesTheParentsLayer) {
    SceneObject* parent = SceneObject::Create("parent");
    parent->SetLayer(5);
    parent->node().SetPosition({100, 0, 0});
    c_->node().SetLocalScale({3, 3, 3});
    c_->node().SetLocalEulerAngles({0, 90, 0});
    SceneObject* grandchild = SceneObject::Create("g", &c_->node());
    Ext::SetParent(c_, parent, {1, 2, 3});
    EXPECT_EQ(c_->node().parent(), &parent->node());
    EXPECT_EQ(c_->node().localPosition(), (Vector3{1, 2, 3}));
    EXPECT_EQ(c_->node().localScale(), Vector3::One());
    EXPECT_EQ(c_->node().localRotation(), engine::Quaternion::Identity());
    EXPECT_EQ(c_->layer(), 5);
    EXPECT_EQ(grandchild->layer(), 0) << "the child alone takes the layer";
    EXPECT_EQ(Ext::AddPoolChild(parent, b_, 4, 5, 6), b_);
    EXPECT_EQ(b_->node().localPosition(), (Vector3{4, 5, 6}));
}

TEST_F(SceneObjectExtTest, MissingObjectsAreLoggedAndChangeNothing) {
    Ext::SetParent(c_, nullptr, Vector3{1, 1, 1});
    EXPECT_EQ(c_->node().parent(), &b_->node());
    EXPECT_EQ(Ext::AddPoolChild(nullptr, c_, 0, 0, 0), nullptr);
    EXPECT_EQ(Ext::FindTrans(nullptr, "a"), nullptr);
    EXPECT_EQ(Ext::FindCom(nullptr, "a"), nullptr);
    EXPECT_EQ(Ext::FindScript<ScriptedComponent>(nullptr, "a"), nullptr);
    EXPECT_THAT(log_.At(engine::LogSeverity::Info),
                ::testing::ElementsAre("SetParent Failed", "AddCachedChild Failed"));
    EXPECT_THAT(log_.At(engine::LogSeverity::Warning),
                ::testing::ElementsAre("the sceneobject is null", "the sceneobject is null"));
}

TEST_F(SceneObjectExtTest, ReparentTransformZeroesThePositionAndPlacesTheSibling) {
    SceneObject* first = SceneObject::Create("first", &top_->node());
    c_->node().SetLocalScale({2, 2, 2});
    Ext::ReparentTransform(&top_->node(), &c_->node(), 0);
    EXPECT_EQ(top_->node().GetChild(0), &c_->node());
    EXPECT_EQ(c_->node().localPosition(), Vector3::Zero());
    EXPECT_EQ(c_->node().localScale(), (Vector3{2, 2, 2})) << "scale untouched";
    Ext::ReparentTransform(&top_->node(), &c_->node(), -1);
    EXPECT_EQ(top_->node().GetChild(top_->node().childCount() - 1), &c_->node());
    EXPECT_EQ(top_->node().GetChild(1), &first->node());
}

TEST_F(SceneObjectExtTest, CopiesUnderAParent) {
    a_->node().SetLocalPosition({7, 8, 9});
    SceneObject* copy = Ext::AddChild(c_, a_, Vector3{1, 0, 0});
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->node().parent(), &c_->node());
    EXPECT_EQ(copy->node().localPosition(), (Vector3{1, 0, 0}));
    EXPECT_EQ(Ext::GetHierarchyWithRoot(&copy->node(), &c_->node()), "a");
    ASSERT_NE(copy->node().Find("b/c"), nullptr) << "the whole tree is copied";
    SceneObject* kept = Ext::AddChildAndAdjustDepth(top_, a_);
    EXPECT_EQ(kept->node().localPosition(), (Vector3{7, 8, 9}));
}

TEST_F(SceneObjectExtTest, ComponentsAddedOnceAndRemoved) {
    auto* added = Ext::GetMissingComponent<ScriptedComponent>(a_);
    EXPECT_EQ(Ext::GetMissingComponent<ScriptedComponent>(a_), added);
    a_->AddComponent<ScriptedComponent>();
    Ext::RemoveComponent<ScriptedComponent>(a_);
    EXPECT_EQ(a_->GetComponents<ScriptedComponent>().size(), 2u) << "deferred to the frame's end";
    Frame();
    EXPECT_EQ(a_->GetComponents<ScriptedComponent>().size(), 1u);
    Ext::RemoveComponentImmediate<ScriptedComponent>(a_);
    EXPECT_EQ(a_->GetComponent<ScriptedComponent>(), nullptr);
    b_->AddComponent<ScriptedComponent>();
    b_->AddComponent<ScriptedComponent>();
    Ext::RemoveAllComponent<ScriptedComponent>(b_->AddComponent<ScriptedComponent>());
    Frame();
    EXPECT_EQ(b_->GetComponent<ScriptedComponent>(), nullptr);
}

}  // namespace
}  // namespace Tessel::testing
