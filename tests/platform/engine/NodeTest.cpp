#include "platform/engine/Node.h"

#include <gtest/gtest.h>

#include "platform/engine/SceneObject.h"
#include "tests/platform/engine/EngineFixture.h"

namespace {

using engine::Node;
using engine::Quaternion;
using engine::SceneObject;
using engine::Vector3;

void ExpectNear(Vector3 actual, Vector3 expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4f);
    EXPECT_NEAR(actual.y, expected.y, 1e-4f);
    EXPECT_NEAR(actual.z, expected.z, 1e-4f);
}

class NodeTest : public enginetest::EngineTest {
  protected:
    // parent at (1,0,0), turned 90 degrees about Y, scaled 2; child one unit forward.
    void SetUp() override {
        EngineTest::SetUp();
        parent = SceneObject::Create("parent");
        parent->node().SetLocalPosition({1, 0, 0});
        parent->node().SetLocalRotation(Quaternion::Euler(0, 90, 0));
        parent->node().SetLocalScale({2, 2, 2});
        child = SceneObject::Create("child", &parent->node());
        child->node().SetLocalPosition({0, 0, 1});
    }
    SceneObject* parent = nullptr;
    SceneObject* child = nullptr;
};

TEST_F(NodeTest, WorldTransformComposesParentPositionRotationAndScale) {
    Node& node = child->node();
    ExpectNear(node.position(), {3, 0, 0});
    ExpectNear(node.forward(), Vector3::Right());
    ExpectNear(node.lossyScale(), {2, 2, 2});
    ExpectNear(parent->node().InverseTransformPoint(node.position()), node.localPosition());
}

TEST_F(NodeTest, SettingWorldValuesStoresTheMatchingLocalOnes) {
    Node& node = child->node();
    node.SetPosition({1, 4, -2});
    ExpectNear(node.position(), {1, 4, -2});
    ExpectNear(node.localPosition(), {1, 2, 0});
    node.SetRotation(Quaternion::Euler(0, 90, 0));
    EXPECT_LT(Quaternion::Angle(node.localRotation(), Quaternion::Identity()), 1e-2f);
    node.SetEulerAngles({0, 180, 0});
    ExpectNear(node.localEulerAngles(), {0, 90, 0});
}

TEST_F(NodeTest, ReparentingKeepsWorldTransformOrLocalAsAsked) {
    SceneObject* other = SceneObject::Create("other");
    other->node().SetLocalPosition({0, 10, 0});

    child->node().SetParent(&other->node());
    ExpectNear(child->node().position(), {3, 0, 0});
    ExpectNear(child->node().forward(), Vector3::Right());
    ExpectNear(child->node().localScale(), {2, 2, 2});

    child->node().SetParent(&parent->node(), /*worldPositionStays=*/false);
    ExpectNear(child->node().localPosition(), {3, -10, 0});
    EXPECT_EQ(parent->node().childCount(), 1);
    EXPECT_EQ(other->node().childCount(), 0);
}

TEST_F(NodeTest, ParentInsideOwnSubtreeIsRefused) {
    SceneObject* grandchild = SceneObject::Create("grandchild", &child->node());
    parent->node().SetParent(&grandchild->node());
    EXPECT_EQ(parent->node().parent(), nullptr);
    EXPECT_EQ(grandchild->node().parent(), &child->node());
    EXPECT_EQ(LinesOf(engine::LogSeverity::Error).size(), 1u);
    child->node().SetParent(&child->node());
    EXPECT_EQ(child->node().parent(), &parent->node());
}

TEST_F(NodeTest, DestroyedObjectsCannotJoinTheLiveScene) {
    SceneObject* other = SceneObject::Create("other");
    engine::Engine::DestroyImmediate(parent);  // its memory lasts until the frame ends
    child->node().SetParent(&other->node());
    SceneObject::Create("late", &other->node())->node().SetParent(&parent->node());
    EXPECT_EQ(other->node().childCount(), 1);
    EXPECT_EQ(LinesOf(engine::LogSeverity::Error).size(), 2u);
    EXPECT_FALSE(child->AddComponent<engine::Component>()->alive());
    Tick();
    EXPECT_EQ(other->node().GetChild(0)->sceneObject().name(), "late");
}

TEST_F(NodeTest, SiblingOrderCanBeChangedAndIsClamped) {
    SceneObject* second = SceneObject::Create("second", &parent->node());
    SceneObject* third = SceneObject::Create("third", &parent->node());
    Node& p = parent->node();
    EXPECT_EQ(third->node().siblingIndex(), 2);
    third->node().SetSiblingIndex(0);
    EXPECT_EQ(p.GetChild(0), &third->node());
    EXPECT_EQ(child->node().siblingIndex(), 1);
    child->node().SetSiblingIndex(99);
    EXPECT_EQ(p.GetChild(2), &child->node());
    EXPECT_EQ(p.GetChild(1), &second->node());
    EXPECT_EQ(p.GetChild(3), nullptr);
    EXPECT_EQ(p.GetChild(-1), nullptr);
    // Roots are siblings too.
    EXPECT_EQ(parent->node().siblingIndex(), 0);
}

TEST_F(NodeTest, FindBySlashPath) {
    SceneObject* leaf = SceneObject::Create("leaf", &child->node());
    struct Case {
        const char* path;
        SceneObject* expected;
    } cases[] = {
        {"child", child},  {"child/leaf", leaf}, {"child/missing", nullptr},
        {"leaf", nullptr}, {"", nullptr},        {"child//leaf", leaf},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Node* found = parent->node().Find(c.path);
        EXPECT_EQ(found ? &found->sceneObject() : nullptr, c.expected);
    }
    EXPECT_EQ(SceneObject::Find("parent/child/leaf"), leaf);
    EXPECT_EQ(SceneObject::Find("/parent/child"), child);
    EXPECT_EQ(SceneObject::Find("leaf"), leaf);
    EXPECT_EQ(SceneObject::Find("child/leaf"), nullptr);  // paths start at a root
    child->SetActive(false);
    EXPECT_EQ(SceneObject::Find("leaf"), nullptr);
    EXPECT_EQ(SceneObject::Find("parent/child/leaf"), nullptr);
    EXPECT_EQ(parent->node().Find("child/leaf"), &leaf->node());  // nodes find inactive ones
}

}  // namespace
