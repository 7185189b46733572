// The scripts' input state (keys, mouse buttons, scroll, text, touches) frame by frame,
// and the timeline actions that feed it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>
#include <fstream>
#include <string>
#include <vector>

#include "platform/engine/Input.h"
#include "platform/engine/Time.h"
#include "platform/ui/InputTimeline.h"
#include "platform/ui/InputTimelinePlayer.h"
#include "tests/platform/ui/UiFixture.h"

namespace uitest {
namespace {

using engine::Input;
using engine::TouchPhase;
using ::testing::HasSubstr;

class InputStateTest : public UiTest {
  protected:
    void TearDown() override {
        Input::Reset();
        UiTest::TearDown();
    }
    // What a script sees of `key` in this frame: held, down, up.
    static std::string KeyState(const char* key) {
        return std::string(Input::GetKey(key) ? "H" : "-") + (Input::GetKeyDown(key) ? "D" : "-") +
               (Input::GetKeyUp(key) ? "U" : "-");
    }
};

TEST_F(InputStateTest, KeysAndButtonsReadDownAndUpForOneFrame) {
    struct Step {
        const char* feed;  // p: press, r: release, for the frame about to run
        const char* space;
        const char* mouse;
    } steps[] = {
        {"", "---", "---"},  {"p", "HD-", "HD-"}, {"", "H--", "H--"},   {"p", "H--", "H--"},
        {"r", "--U", "--U"}, {"", "---", "---"},  {"pr", "-DU", "-DU"}, {"", "---", "---"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string("feed '") + step.feed + "' at frame " +
                     std::to_string(engine::Time::frameCount()));
        for (const char* c = step.feed; *c; ++c) {
            if (*c == 'p') {
                Input::PressKey("Space");  // names are lowered
                Input::PressMouseButton(1);
            } else {
                Input::ReleaseKey("space");
                Input::ReleaseMouseButton(1);
            }
        }
        EXPECT_EQ(KeyState("space"), step.space);
        EXPECT_EQ(std::string(Input::GetMouseButton(1) ? "H" : "-") +
                      (Input::GetMouseButtonDown(1) ? "D" : "-") +
                      (Input::GetMouseButtonUp(1) ? "U" : "-"),
                  step.mouse);
        EXPECT_FALSE(Input::GetMouseButton(0));
        Tick(1);
    }
    EXPECT_FALSE(Input::GetKey(std::string(Input::kMaxKeyNameLength + 1, 'a')));
    Input::PressMouseButton(7);  // no such button: nothing held
    EXPECT_FALSE(Input::GetMouseButton(7));
}

TEST_F(InputStateTest, HeldKeysAreBounded) {
    for (std::size_t i = 0; i < Input::kMaxHeldKeys + 5; ++i)
        Input::PressKey("k" + std::to_string(i));
    EXPECT_TRUE(Input::GetKey("k" + std::to_string(Input::kMaxHeldKeys - 1)));
    EXPECT_FALSE(Input::GetKey("k" + std::to_string(Input::kMaxHeldKeys)));
    Input::ReleaseKey("k0");
    Tick(2);  // the released key's entry makes room
    Input::PressKey("late");
    EXPECT_TRUE(Input::GetKey("late"));
}

TEST_F(InputStateTest, ScrollAndTextSumUpOverOneFrame) {
    Input::AddScroll({0.f, 1.f});
    Input::AddScroll({1.f, 2.f});
    Input::AddText("ab");
    Input::AddText("c");
    Input::AddText(std::string(Input::kMaxInputString, 'x'));  // past the bound: dropped
    EXPECT_EQ(Input::mouseScrollDelta(), (Vector2{1.f, 3.f}));
    EXPECT_EQ(Input::inputString(), "abc");
    Tick(1);
    EXPECT_EQ(Input::mouseScrollDelta(), (Vector2{0.f, 0.f}));
    EXPECT_EQ(Input::inputString(), "");
    Input::AddScroll({0.f, -1.f});
    EXPECT_EQ(Input::mouseScrollDelta(), (Vector2{0.f, -1.f}));
}

TEST_F(InputStateTest, TouchesHaveTheirPhasesPerFinger) {
    Input::TouchDown(3, {10.f, 20.f});
    Input::TouchDown(5, {30.f, 40.f});
    ASSERT_EQ(Input::touchCount(), 2);
    EXPECT_EQ(Input::GetTouch(0).fingerId, 3);
    EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Began);
    Tick(1);
    Input::TouchDown(3, {15.f, 20.f});  // moved
    Input::TouchDown(5, {30.f, 40.f});  // held still
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
    EXPECT_EQ(Input::GetTouch(0).position, (Vector2{15.f, 20.f}));
    EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Stationary);
    Tick(1);
    Input::TouchUp(3, {16.f, 21.f});
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    EXPECT_EQ(Input::GetTouch(0).position, (Vector2{16.f, 21.f}));
    EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Stationary);
    Tick(1);
    ASSERT_EQ(Input::touchCount(), 1);  // an ended finger is gone the next frame
    EXPECT_EQ(Input::GetTouch(0).fingerId, 5);
    EXPECT_EQ(Input::GetTouch(7).fingerId, 0);  // out of range: a default touch
    for (int finger = 10; finger < 30; ++finger)
        Input::TouchDown(finger, {});
    EXPECT_EQ(Input::touchCount(), static_cast<int>(Input::kMaxTouches));
}

TEST(InputTimelineKeys, KeyAndTouchActionsNeedNoTarget) {
    const auto parsed = ui::ParseInputTimeline(R"({"actions": [
        {"frame": 4, "action": "Key", "key": "space"},
        {"frame": 2, "action": "TouchDown", "finger": 1, "at": [5, 6]},
        {"frame": 3, "action": "KeyUp", "key": "a"}
    ]})");
    ASSERT_TRUE(parsed.actions) << parsed.error;
    const auto& a = *parsed.actions;
    ASSERT_EQ(a.size(), 4u);  // Key: a press and, a frame later, a release
    EXPECT_EQ(a[0].kind, ui::InputActionKind::TouchDown);
    EXPECT_EQ(a[0].finger, 1);
    EXPECT_EQ(a[0].at, (Vector2{5.f, 6.f}));
    EXPECT_EQ(a[1].kind, ui::InputActionKind::KeyUp);
    EXPECT_EQ(a[2].kind, ui::InputActionKind::KeyDown);
    EXPECT_EQ(a[2].frame, 4);
    EXPECT_EQ(a[3].kind, ui::InputActionKind::KeyUp);
    EXPECT_EQ(a[3].frame, 5);
    EXPECT_EQ(a[3].key, "space");

    const std::pair<const char*, const char*> bad[] = {
        {R"({"actions": [{"frame": 1, "action": "KeyDown"}]})", "\"key\" is missing"},
        {R"({"actions": [{"frame": 1, "action": "KeyDown", "key": ""}]})", "\"key\" must be"},
        {R"({"actions": [{"frame": 1, "action": "Key", "key": 3}]})", "\"key\" must be"},
        {R"({"actions": [{"frame": 1, "action": "Key", "key": "a", "target": "C/a"}]})",
         "unknown member \"target\" for Key"},
        {R"({"actions": [{"frame": 1, "action": "TouchUp", "finger": 10, "at": [1, 2]}]})",
         "\"finger\" must be a whole number from 0 to 9"},
        {R"({"actions": [{"frame": 1, "action": "TouchMove", "finger": 0}]})", "\"at\" is missing"},
    };
    for (const auto& [json, message] : bad) {
        const auto result = ui::ParseInputTimeline(json);
        EXPECT_FALSE(result.actions) << json;
        EXPECT_THAT(result.error, HasSubstr(message)) << json;
    }
}

// What a component made after the player sees in each frame's update.
class InputProbe final : public engine::Component {
  public:
    std::vector<std::string> seen;

  protected:
    void Update() override {
        std::string line = std::string(Input::GetKeyDown("space") ? "D" : "") +
                           (Input::GetKey("space") ? "H" : "") +
                           (Input::GetKeyUp("space") ? "U" : "");
        for (int i = 0; i < Input::touchCount(); ++i) {
            const engine::Touch touch = Input::GetTouch(i);
            line += " f" + std::to_string(touch.fingerId) + ":" +
                    std::to_string(static_cast<int>(touch.phase)) + "@" +
                    std::to_string(static_cast<int>(touch.position.x));
        }
        seen.push_back(line);
    }
};

TEST_F(InputStateTest, ATimelineFeedsKeysAndTwoFingers) {
    const std::string path =
        ::testing::TempDir() + "keys-timeline-" + std::to_string(::getpid()) + ".json";
    std::ofstream(path) << R"({"actions": [
        {"frame": 1, "action": "Key", "key": "space"},
        {"frame": 3, "action": "TouchDown", "finger": 0, "at": [10, 10]},
        {"frame": 3, "action": "TouchDown", "finger": 1, "at": [50, 10]},
        {"frame": 4, "action": "TouchMove", "finger": 1, "at": [60, 10]},
        {"frame": 5, "action": "TouchUp", "finger": 0, "at": [10, 10]},
        {"frame": 5, "action": "TouchUp", "finger": 1, "at": [70, 10]}
    ]})";
    auto* player = ui::StartInputTimeline(path);
    std::remove(path.c_str());
    auto* probe = SceneObject::Create("Probe")->AddComponent<InputProbe>();
    Tick(6);
    EXPECT_EQ(probe->seen, (std::vector<std::string>{"DH", "U", " f0:0@10 f1:0@50",
                                                     " f0:2@10 f1:1@60", " f0:3@10 f1:3@70", ""}));
    EXPECT_EQ(player->firstFailure(), "");
    EXPECT_EQ(player->FirstPending(), "");
}

TEST_F(InputStateTest, APendingKeyOrTouchActionIsNamedByItsKeyOrFinger) {
    const std::string path =
        ::testing::TempDir() + "pending-timeline-" + std::to_string(::getpid()) + ".json";
    std::ofstream(path) << R"({"actions": [
        {"frame": 2, "action": "Key", "key": "escape"},
        {"frame": 4, "action": "TouchUp", "finger": 3, "at": [0, 0]}
    ]})";
    auto* player = ui::StartInputTimeline(path);
    std::remove(path.c_str());
    EXPECT_EQ(player->FirstPending(), "frame 2: KeyDown \"escape\"");
    Tick(2);
    EXPECT_EQ(player->FirstPending(), "frame 3: KeyUp \"escape\"");
    Tick(1);
    EXPECT_EQ(player->FirstPending(), "frame 4: TouchUp \"finger 3\"");
}

}  // namespace
}  // namespace uitest
