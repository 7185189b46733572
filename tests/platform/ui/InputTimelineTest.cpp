/*
 * These tests check the timeline in two stages. ParseInputTimeline is called on JSON text and
 * gives back either a list of actions or an error string. StartInputTimeline is called on a file
 * path, and its actions are then played against real UI objects as the test ticks the engine. The
 * player tests write their JSON to a temporary file, build their targets on the canvas of UiTest
 * and read the result from clicks, field text and logged errors.
 */
#include "platform/ui/InputTimeline.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/InputField.h"
#include "platform/ui/InputTimelinePlayer.h"
#include "tests/platform/ui/UiFixture.h"

namespace uitest {
namespace {

using ::testing::HasSubstr;

// The input is out of order on purpose, with two actions in frame 9 and two in frame 2. The result
// is sorted by frame, and actions of one frame keep their order in the file: Type and Click of
// frame 2 come first, then Drag and Scroll of frame 9.
TEST(InputTimeline, ReadsEachActionInFrameOrder) {
    const auto parsed = ui::ParseInputTimeline(R"({"actions": [
        {"frame": 9, "action": "Drag", "target": "C/a", "from": [1, 2], "to": [3.5, 4], "steps": 3},
        {"frame": 2, "action": "Type", "target": "C/b", "text": "hi"},
        {"frame": 9, "action": "Scroll", "target": "C/c", "dx": 0, "dy": -2},
        {"frame": 2, "action": "Click", "target": "C/d"}
    ]})");
    // On failure the optional is empty, so the test must stop here before it is dereferenced.
    ASSERT_TRUE(parsed.actions) << parsed.error;
    const auto& a = *parsed.actions;
    ASSERT_EQ(a.size(), 4u);
    EXPECT_EQ(a[0].kind, ui::InputActionKind::Type);
    EXPECT_EQ(a[0].text, "hi");
    EXPECT_EQ(a[1].target, "C/d");
    EXPECT_EQ(a[2].kind, ui::InputActionKind::Drag);
    EXPECT_EQ(a[2].to, (Vector2{3.5f, 4.f}));
    EXPECT_EQ(a[2].steps, 3);
    EXPECT_EQ(a[3].amount, (Vector2{0.f, -2.f}));
}

TEST(InputTimeline, ABadFileSaysWhereAndWhat) {
    const std::pair<const char*, const char*> cases[] = {
        {"{\"actions\": [\n  {\"frame\": 1,, }]}", "line 2, column 15: syntax error"},
        {"[]", "an object with an array \"actions\""},
        {R"({"actions": [{"frame": 9E999, "action": "Click", "target": "a"}]})", "number overflow"},
        {R"({"actions": [], "extra": 1})", "unknown member \"extra\" of the timeline"},
        {R"({"actions": [7]})", "actions[0]: an action must be an object"},
        {R"({"actions": [{"frame": 1, "action": "Clik", "target": "a"}]})",
         "actions[0]: unknown action \"Clik\""},
        {R"({"actions": [{"frame": 1, "target": "a"}]})", "actions[0]: \"action\" is missing"},
        {R"({"actions": [{"frame": 1, "action": "Click", "target": "a"},
                         {"frame": 0, "action": "Click", "target": "a"}]})",
         "actions[1]: \"frame\" must be a whole number from 1"},
        {R"({"actions": [{"frame": 1.5, "action": "Click", "target": "a"}]})", "\"frame\""},
        {R"({"actions": [{"frame": 1, "action": "Click", "target": ""}]})", "\"target\""},
        {R"({"actions": [{"frame": 1, "action": "Click", "target": "a", "steps": 2}]})",
         "unknown member \"steps\" for Click"},
        {R"({"actions": [{"frame": 1, "action": "Drag", "target": "a", "from": [1], "to": [1, 2]}]})",
         "\"from\" must be [x, y]"},
        {R"({"actions": [{"frame": 1, "action": "Drag", "target": "a", "from": [1, 2],
                          "to": [1, 2], "steps": 0}]})",
         "\"steps\""},
        {R"({"actions": [{"frame": 1, "action": "Move", "target": "a", "x": "left", "y": 0}]})",
         "\"x\" must be a finite number"},
        {R"({"actions": [{"frame": 1, "action": "Type", "target": "a"}]})", "\"text\" is missing"},
    };
    for (const auto& [text, expected] : cases) {
        // Adds the JSON to a failure report, since the assertions below are the same for each
        // case.
        SCOPED_TRACE(text);
        const auto parsed = ui::ParseInputTimeline(text);
        EXPECT_FALSE(parsed.actions);
        EXPECT_THAT(parsed.error, HasSubstr(expected));
    }
}

class InputTimelinePlayerTest : public UiTest {
  protected:
    std::string WriteTimeline(const std::string& text) {
        // The process id keeps test processes that run side by side from writing to one file. A
        // second call in the same process gets the same path and overwrites the text.
        const std::string path =
            ::testing::TempDir() + "timeline-" + std::to_string(::getpid()) + ".json";
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the caller opens the path.
        std::ofstream(path) << text;
        return path;
    }
};

TEST_F(InputTimelinePlayerTest, RunsEachActionInItsFrame) {
    SceneObject* play = Element("play", 0.f, 0.f, 100.f, 50.f);
    int clicks = 0;
    play->AddComponent<ui::Button>()->onClick().AddListener([&] { ++clicks; });
    SceneObject* name = Element("name", 200.f, 0.f, 100.f, 50.f);
    auto* field = name->AddComponent<ui::InputField>();
    // Targets are paths of object names from the root, hence "Canvas/play" for an element placed
    // directly in the fixture's canvas.
    ui::StartInputTimeline(WriteTimeline(R"({"actions": [
        {"frame": 2, "action": "Click", "target": "Canvas/play"},
        {"frame": 3, "action": "Type", "target": "Canvas/name", "text": "Ada"},
        {"frame": 3, "action": "Click", "target": "Canvas/missing"},
        {"frame": 4, "action": "Click", "target": "Canvas/play"}
    ]})"));
    // Frames count from 1 at the first tick after the start, so the click of frame 2 must not have
    // happened yet.
    Tick(1);
    EXPECT_EQ(clicks, 0);
    Tick(1);
    EXPECT_EQ(clicks, 1);
    Tick(1);
    EXPECT_EQ(field->text(), "Ada");
    // A target that is not found is logged with its frame and action. It does not end the
    // timeline: the click of frame 4 still runs below.
    EXPECT_THAT(LinesOf(engine::LogSeverity::Error).at(0).message,
                HasSubstr("frame 3: Click: no active object at \"Canvas/missing\""));
    Tick(1);
    EXPECT_EQ(clicks, 2);
}

TEST_F(InputTimelinePlayerTest, ABadFileStartsNothing) {
    // The object count taken before the call shows that a failed start leaves no object behind in
    // the engine.
    const size_t before = engine::Engine::Get().Objects().size();
    const std::string path = WriteTimeline(R"({"actions": [{"frame": 1, "action": "Clik"}]})");
    try {
        ui::StartInputTimeline(path);
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        // The whole message is compared: the path of the file, then the parser's error. The action
        // also lacks a target, so the kind of action is checked before its other members.
        EXPECT_EQ(std::string(error.what()), path + ": actions[0]: unknown action \"Clik\"");
    }
    EXPECT_EQ(engine::Engine::Get().Objects().size(), before);
    EXPECT_THROW(ui::StartInputTimeline(path + ".none"), std::runtime_error);
}

}  // namespace
}  // namespace uitest
