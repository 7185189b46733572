// Several pointers at once: each finger presses, drags and clicks what it hit, the mouse
// and the other fingers untouched.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/ui/InputTimelinePlayer.h"
#include "tests/platform/ui/UiFixture.h"
#include "tests/support/LogCapture.h"

namespace uitest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Records "Kind #pointerId" for each pointer event, with the position for drag events,
// into its own log.
class PointerLog : public engine::Component,
                   public ui::IPointerEnterHandler,
                   public ui::IPointerExitHandler,
                   public ui::IPointerDownHandler,
                   public ui::IPointerUpHandler,
                   public ui::IPointerClickHandler,
                   public ui::IBeginDragHandler,
                   public ui::IDragHandler,
                   public ui::IEndDragHandler,
                   public ui::IDropHandler {
  public:
    void OnPointerEnter(ui::PointerEventData& data) override { Note("Enter", data); }
    void OnPointerExit(ui::PointerEventData& data) override { Note("Exit", data); }
    void OnPointerDown(ui::PointerEventData& data) override { Note("Down", data); }
    void OnPointerUp(ui::PointerEventData& data) override { Note("Up", data); }
    void OnPointerClick(ui::PointerEventData& data) override { Note("Click", data); }
    void OnBeginDrag(ui::PointerEventData& data) override { NoteAt("BeginDrag", data); }
    void OnDrag(ui::PointerEventData& data) override {
        NoteAt("Drag", data);
        if (onDrag)
            onDrag(data);
    }
    void OnEndDrag(ui::PointerEventData& data) override { NoteAt("EndDrag", data); }
    void OnDrop(ui::PointerEventData& data) override { Note("Drop", data); }

    std::vector<std::string> log;
    std::function<void(ui::PointerEventData&)> onDrag;

  private:
    void Note(const char* kind, const ui::PointerEventData& data) {
        log.push_back(std::string(kind) + " #" + std::to_string(data.pointerId));
    }
    void NoteAt(const char* kind, const ui::PointerEventData& data) {
        log.push_back(std::string(kind) + " #" + std::to_string(data.pointerId) + " " +
                      std::to_string(static_cast<int>(data.position.x)) + "," +
                      std::to_string(static_cast<int>(data.position.y)));
    }
};

enum class Op { Down, Up };
// One step of input: finger -1 is the mouse (Down presses or moves, Up releases).
struct Step {
    int finger;
    Op op;
    float x, y;
};

struct MultiCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> expectedA, expectedB;
};

class MultiPointer : public UiTest, public ::testing::WithParamInterface<MultiCase> {
  protected:
    void Play(const std::vector<Step>& steps) {
        bool mouseDown = false;
        for (const Step& step : steps) {
            const Vector2 at{step.x, step.y};
            if (step.finger >= 0 && step.op == Op::Down)
                Events().TouchDown(step.finger, at);
            else if (step.finger >= 0)
                Events().TouchUp(step.finger, at);
            else if (step.op == Op::Up)
                Events().PointerRelease(at), mouseDown = false;
            else if (mouseDown)
                Events().PointerMoveTo(at);
            else
                Events().PointerPress(at), mouseDown = true;
        }
    }
};

// "a" spans x 0..100 and "b" x 300..400, both y 0..100; the drag threshold is 10 px.
TEST_P(MultiPointer, EachPointerGetsOnlyItsOwnEvents) {
    PointerLog* a = Element("a", 0.f, 0.f, 100.f, 100.f)->AddComponent<PointerLog>();
    PointerLog* b = Element("b", 300.f, 0.f, 100.f, 100.f)->AddComponent<PointerLog>();
    Play(GetParam().steps);
    EXPECT_EQ(a->log, GetParam().expectedA);
    EXPECT_EQ(b->log, GetParam().expectedB);
    EXPECT_EQ(Events().touchCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Touches, MultiPointer,
    ::testing::Values(
        MultiCase{"TwoFingersDragTwoObjects",
                  {{0, Op::Down, 50, 50},
                   {1, Op::Down, 350, 50},
                   {0, Op::Down, 70, 50},
                   {1, Op::Down, 350, 80},
                   {0, Op::Down, 90, 50},
                   {1, Op::Down, 350, 90},
                   {0, Op::Up, 90, 50},
                   {1, Op::Up, 350, 90}},
                  {"Enter #0", "Down #0", "BeginDrag #0 70,50", "Drag #0 70,50", "Drag #0 90,50",
                   "Up #0", "Drop #0", "EndDrag #0 90,50", "Exit #0"},
                  {"Enter #1", "Down #1", "BeginDrag #1 350,80", "Drag #1 350,80", "Drag #1 350,90",
                   "Up #1", "Drop #1", "EndDrag #1 350,90", "Exit #1"}},
        MultiCase{"OneFingerUpLeavesTheOtherDragging",
                  {{3, Op::Down, 50, 50},
                   {7, Op::Down, 350, 50},
                   {3, Op::Down, 80, 50},
                   {7, Op::Down, 380, 50},
                   {7, Op::Up, 380, 50},
                   {3, Op::Down, 90, 60},
                   {3, Op::Up, 95, 60}},
                  {"Enter #3", "Down #3", "BeginDrag #3 80,50", "Drag #3 80,50", "Drag #3 90,60",
                   "Drag #3 95,60", "Up #3", "Drop #3", "EndDrag #3 95,60", "Exit #3"},
                  {"Enter #7", "Down #7", "BeginDrag #7 380,50", "Drag #7 380,50", "Up #7",
                   "Drop #7", "EndDrag #7 380,50", "Exit #7"}},
        MultiCase{"ATapWhileAnotherFingerDrags",
                  {{0, Op::Down, 50, 50},
                   {0, Op::Down, 80, 50},
                   {1, Op::Down, 350, 50},
                   {1, Op::Up, 350, 50},
                   {0, Op::Up, 80, 50}},
                  {"Enter #0", "Down #0", "BeginDrag #0 80,50", "Drag #0 80,50", "Up #0", "Drop #0",
                   "EndDrag #0 80,50", "Exit #0"},
                  {"Enter #1", "Down #1", "Up #1", "Click #1", "Exit #1"}},
        // A finger dragged from a onto b drops there; the mouse dragging b meanwhile
        // keeps its own drag.
        MultiCase{"AFingerAndTheMouse",
                  {{-1, Op::Down, 350, 50},
                   {0, Op::Down, 50, 50},
                   {0, Op::Down, 320, 50},
                   {-1, Op::Down, 380, 50},
                   {0, Op::Up, 320, 50},
                   {-1, Op::Up, 380, 50}},
                  {"Enter #0", "Down #0", "Exit #0", "BeginDrag #0 320,50", "Drag #0 320,50",
                   "Up #0", "EndDrag #0 320,50"},
                  {"Enter #-1", "Down #-1", "Enter #0", "BeginDrag #-1 380,50", "Drag #-1 380,50",
                   "Drop #0", "Exit #0", "Up #-1", "Drop #-1", "EndDrag #-1 380,50"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UiTest, AFingerPastTheBoundIsIgnoredUntilOneLifts) {
    PointerLog* box = Element("box", 0.f, 0.f, 1000.f, 100.f)->AddComponent<PointerLog>();
    for (int finger = 0; finger < static_cast<int>(ui::EventSystem::kMaxTouches); ++finger)
        Events().TouchDown(finger, {10.f + 20.f * finger, 50.f});
    box->log.clear();
    Tessel::testing::LogCapture logged;
    Events().TouchDown(42, {900.f, 50.f});
    Events().TouchDown(43, {920.f, 50.f});
    EXPECT_THAT(box->log, IsEmpty());
    EXPECT_THAT(logged.At(engine::LogSeverity::Warning),
                ElementsAre("UI: more than 10 fingers down; further fingers are ignored"));
    EXPECT_EQ(Events().touch(42), nullptr);
    Events().TouchUp(42, {900.f, 50.f});  // never down: nothing
    EXPECT_THAT(box->log, IsEmpty());

    Events().TouchUp(0, {10.f, 50.f});
    Events().TouchDown(42, {900.f, 50.f});
    ASSERT_NE(Events().touch(42), nullptr);
    EXPECT_EQ(Events().touch(42)->pointerId, 42);
    EXPECT_EQ(Events().touchCount(), static_cast<int>(ui::EventSystem::kMaxTouches));
}

// b's first drag event destroys a, or lifts a's finger, while finger 0 is dragging a.
struct ReentryCase {
    const char* name;
    bool destroy;  // else lift finger 0
    std::vector<std::string> expectedA;
};

class FingerReentry : public UiTest, public ::testing::WithParamInterface<ReentryCase> {};

TEST_P(FingerReentry, AHandlerEndsTheOtherFingersDrag) {
    SceneObject* aObject = Element("a", 0.f, 0.f, 100.f, 100.f);
    PointerLog* a = aObject->AddComponent<PointerLog>();
    PointerLog* b = Element("b", 300.f, 0.f, 100.f, 100.f)->AddComponent<PointerLog>();
    std::vector<std::string> aLog;
    const bool destroy = GetParam().destroy;
    engine::Weak<PointerLog> aWeak = a;
    bool fired = false;
    b->onDrag = [&, destroy](ui::PointerEventData&) {
        if (fired)
            return;
        fired = true;
        aLog = aWeak.get()->log;
        if (destroy)
            engine::Engine::DestroyImmediate(&aWeak.get()->sceneObject());
        else
            Events().TouchUp(0, {90.f, 50.f});
    };
    Events().TouchDown(0, {50.f, 50.f});
    Events().TouchDown(0, {80.f, 50.f});
    Events().TouchDown(1, {350.f, 50.f});
    Events().TouchDown(1, {380.f, 50.f});  // the handler runs
    // Finger 0 goes on: into nothing, or as a new touch after it was lifted.
    Events().TouchDown(0, {90.f, 60.f});
    Events().TouchUp(0, {95.f, 60.f});
    Events().TouchUp(1, {390.f, 50.f});
    if (PointerLog* still = aWeak.get())
        aLog = still->log;
    EXPECT_EQ(aLog, GetParam().expectedA);
    EXPECT_EQ(aWeak.get() == nullptr, destroy);
    EXPECT_EQ(Events().touchCount(), 0);
    EXPECT_EQ(b->log.back(), "Exit #1");
}

INSTANTIATE_TEST_SUITE_P(
    Touches, FingerReentry,
    ::testing::Values(ReentryCase{"DestroysTheObject",
                                  true,
                                  {"Enter #0", "Down #0", "BeginDrag #0 80,50", "Drag #0 80,50"}},
                      ReentryCase{
                          "LiftsTheFinger",
                          false,
                          {"Enter #0", "Down #0", "BeginDrag #0 80,50", "Drag #0 80,50",
                           "Drag #0 90,50", "Up #0", "Drop #0", "EndDrag #0 90,50", "Exit #0",
                           "Enter #0", "Down #0", "Up #0", "Click #0", "Exit #0"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UiTest, ATimelinesFingersDragTwoObjects) {
    PointerLog* a = Element("a", 0.f, 0.f, 100.f, 100.f)->AddComponent<PointerLog>();
    PointerLog* b = Element("b", 300.f, 0.f, 100.f, 100.f)->AddComponent<PointerLog>();
    const std::string path =
        ::testing::TempDir() + "touch-timeline-" + std::to_string(::getpid()) + ".json";
    std::ofstream(path) << R"({"actions": [
        {"frame": 1, "action": "TouchDown", "finger": 0, "at": [50, 50]},
        {"frame": 1, "action": "TouchDown", "finger": 1, "at": [350, 50]},
        {"frame": 2, "action": "TouchMove", "finger": 0, "at": [80, 50]},
        {"frame": 2, "action": "TouchMove", "finger": 1, "at": [380, 50]},
        {"frame": 3, "action": "TouchUp", "finger": 0, "at": [80, 50]},
        {"frame": 4, "action": "TouchUp", "finger": 1, "at": [380, 50]}
    ]})";
    auto* player = ui::StartInputTimeline(path);
    std::remove(path.c_str());
    Tick(5);
    EXPECT_THAT(a->log, ElementsAre("Enter #0", "Down #0", "BeginDrag #0 80,50", "Drag #0 80,50",
                                    "Up #0", "Drop #0", "EndDrag #0 80,50", "Exit #0"));
    EXPECT_THAT(b->log, ElementsAre("Enter #1", "Down #1", "BeginDrag #1 380,50", "Drag #1 380,50",
                                    "Up #1", "Drop #1", "EndDrag #1 380,50", "Exit #1"));
    EXPECT_EQ(player->firstFailure(), "");
}

}  // namespace
}  // namespace uitest
