#include "platform/ui/EventSystem.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "tests/platform/ui/UiFixture.h"

namespace uitest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct KindCase {
    const char* name;
    std::function<void(ui::EventSystem&, SceneObject*)> act;
    std::vector<std::string> expected;
};

class EventKinds : public UiTest, public ::testing::WithParamInterface<KindCase> {};

// Each automation action brings its kinds of event to a receiver on the object.
TEST_P(EventKinds, ReachTheReceiver) {
    SceneObject* box = Element("box", 100.f, 100.f, 100.f, 100.f);
    SceneObject* other = Element("other", 400.f, 100.f, 100.f, 100.f);
    Record(box);
    Record(other);
    GetParam().act(Events(), box);
    EXPECT_EQ(events_, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Automation, EventKinds,
    ::testing::Values(
        KindCase{
            "Click",
            [](ui::EventSystem& es, SceneObject* box) { es.Click(box); },
            {"Enter box", "Select box", "Down box", "PotentialDrag box", "Up box", "Click box"}},
        KindCase{"EnterExit",
                 [](ui::EventSystem& es, SceneObject* box) {
                     es.PointerEnter(box);
                     es.PointerExit(box);
                 },
                 {"Enter box", "Exit box"}},
        KindCase{"DragOntoAnother",
                 [](ui::EventSystem& es, SceneObject* box) {
                     es.Drag(box, {150.f, 150.f}, {450.f, 150.f}, 2);
                 },
                 {"Enter box", "Select box", "Down box", "PotentialDrag box", "Exit box",
                  "BeginDrag box", "Drag box", "Enter other", "Drag box", "Up box", "Drop other",
                  "EndDrag box"}},
        KindCase{"Move",
                 [](ui::EventSystem& es, SceneObject* box) { es.Move(box, 0.f, -1.f); },
                 {"Move box"}},
        KindCase{"Scroll",
                 [](ui::EventSystem& es, SceneObject* box) { es.Scroll(box, 0.f, 3.f); },
                 {"Scroll box"}},
        KindCase{"SubmitCancel",
                 [](ui::EventSystem& es, SceneObject* box) {
                     es.Submit(box);
                     es.Cancel(box);
                 },
                 {"Submit box", "Cancel box"}},
        KindCase{"SelectThenAnother",
                 [](ui::EventSystem& es, SceneObject* box) {
                     es.Select(box);
                     es.Select(box);  // selecting again changes nothing
                     es.Select(SceneObject::Find("Canvas/other"));
                 },
                 {"Select box", "Deselect box", "Select other"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UiTest, SelectedObjectGetsUpdateSelectedEveryFrame) {
    SceneObject* box = Element("box", 0.f, 0.f, 10.f, 10.f);
    Record(box);
    Events().Select(box);
    Tick(2);
    EXPECT_THAT(events_, ElementsAre("Select box", "UpdateSelected box", "UpdateSelected box"));
}

TEST_F(UiTest, EventsBubbleToTheNearestAncestorThatReceivesTheKind) {
    SceneObject* grand = Element("grand", 0.f, 0.f, 400.f, 400.f);
    SceneObject* parent = Element("parent", 0.f, 0.f, 200.f, 200.f, grand);
    SceneObject* leaf = Element("leaf", 0.f, 0.f, 50.f, 50.f, parent);
    auto* far = grand->AddComponent<ClickReceiver>();
    auto* near = parent->AddComponent<ClickReceiver>();
    Events().Click(leaf);
    EXPECT_EQ(near->clicks, 1);
    EXPECT_EQ(far->clicks, 0);
    // A disabled receiver does not count: the next one up gets it.
    near->SetEnabled(false);
    Events().PointerPress({10.f, 10.f});
    Events().PointerRelease({10.f, 10.f});
    EXPECT_EQ(far->clicks, 1);
}

TEST_F(UiTest, PressAndReleaseOverDifferentObjectsIsNoClick) {
    SceneObject* a = Element("a", 0.f, 0.f, 100.f, 100.f);
    SceneObject* b = Element("b", 200.f, 0.f, 100.f, 100.f);
    auto* clicksA = a->AddComponent<ClickReceiver>();
    auto* clicksB = b->AddComponent<ClickReceiver>();
    Events().PointerPress({50.f, 50.f});
    Events().PointerRelease({250.f, 50.f});
    EXPECT_EQ(clicksA->clicks + clicksB->clicks, 0);
    Events().PointerPress({250.f, 50.f});
    Events().PointerRelease({250.f, 50.f});
    EXPECT_EQ(clicksB->clicks, 1);
}

TEST_F(UiTest, DragBeginsOnlyBeyondTheThreshold) {
    SceneObject* box = Element("box", 0.f, 0.f, 300.f, 300.f);
    Record(box);
    ASSERT_FLOAT_EQ(Events().dragThreshold(), 10.f);
    Events().PointerPress({100.f, 100.f});
    Events().PointerMoveTo({106.f, 106.f});  // 8.5 px
    EXPECT_THAT(events_, ElementsAre("Enter box", "Select box", "Down box", "PotentialDrag box"));
    events_.clear();
    Events().PointerMoveTo({108.f, 108.f});  // 11.3 px
    EXPECT_THAT(events_, ElementsAre("BeginDrag box", "Drag box"));
    events_.clear();
    Events().PointerRelease({108.f, 108.f});
    // Dragged: no click, a drop on what lies under the pointer, the drag ends.
    EXPECT_THAT(events_, ElementsAre("Up box", "Drop box", "EndDrag box"));

    events_.clear();
    Events().SetDragThreshold(0.f);
    Events().PointerPress({100.f, 100.f});
    Events().PointerMoveTo({101.f, 100.f});
    EXPECT_THAT(events_, ElementsAre("Down box", "PotentialDrag box", "BeginDrag box", "Drag box"));
}

TEST_F(UiTest, EnterAndExitFollowThePointerThroughTheHierarchy) {
    SceneObject* panel = Element("panel", 0.f, 0.f, 500.f, 200.f);
    SceneObject* left = Element("left", 0.f, 0.f, 100.f, 100.f, panel);
    SceneObject* right = Element("right", 300.f, 0.f, 100.f, 100.f, panel);
    Record(panel);
    Record(left);
    Record(right);
    Events().PointerMoveTo({50.f, 50.f});
    Events().PointerMoveTo({350.f, 50.f});
    Events().PointerMoveTo({900.f, 600.f});
    EXPECT_THAT(events_, ElementsAre("Enter panel", "Enter left", "Exit left", "Enter right",
                                     "Exit right", "Exit panel"));
}

TEST_F(UiTest, QuickPressesCountAsOneMultipleClick) {
    SceneObject* box = Element("box", 0.f, 0.f, 100.f, 100.f);
    Recorder* recorder = Record(box);
    Events().Click(box);
    Events().Click(box);
    EXPECT_EQ(recorder->lastClickCount, 2);
    Tick(1, 0.5f);
    Events().Click(box);
    EXPECT_EQ(recorder->lastClickCount, 1);
}

TEST_F(UiTest, PointerAtIsWhatARealPointerWouldHit) {
    SceneObject* box = Element("box", 10.f, 10.f, 20.f, 20.f);
    EXPECT_EQ(ui::EventSystem::PointerAt({15.f, 15.f}), box);
    EXPECT_EQ(ui::EventSystem::PointerAt({5.f, 5.f}), nullptr);
}

TEST_F(UiTest, AReceiverDestroyedByAnEventGetsNoMore) {
    SceneObject* box = Element("box", 0.f, 0.f, 100.f, 100.f);
    struct DestroyOnDown : engine::Component, ui::IPointerDownHandler {
        void OnPointerDown(ui::PointerEventData&) override {
            engine::Engine::DestroyImmediate(&sceneObject());
        }
    };
    box->AddComponent<DestroyOnDown>();
    Recorder* recorder = Record(box);
    (void)recorder;
    Events().Click(box);
    EXPECT_THAT(events_, ElementsAre("Enter box", "Select box"));
}

}  // namespace
}  // namespace uitest
