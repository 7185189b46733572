// An input timeline's two fingers drag two objects at once, each reaching its own Lua
// drag handler with its finger as pointerId.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/ui/InputTimelinePlayer.h"
#include "tests/scriptui/ScriptUiFixture.h"

namespace Tessel::testing {
namespace {

TEST_F(ScriptUiTest, TwoFingersOfATimelineReachTwoLuaDragHandlers) {
    auto* other = engine::SceneObject::Create("other", button_->node().parent());
    auto* rect = other->AddComponent<engine::ui::RectTransform>();
    rect->SetSizeDelta({200.f, 80.f});
    rect->SetAnchoredPosition({300.f, 0.f});  // centred at (940, 360); the button at (640, 360)
    other->AddComponent<engine::ui::Image>();
    Lua(R"(
        seen = {}
        local function OnDrag(go, data)
            seen[#seen + 1] = go.name .. " #" .. data.pointerId .. " " .. data.position.x
        end
        TesselEventTrggerUtil.AddListener(button, "onDrag", OnDrag, nil)
        TesselEventTrggerUtil.AddListener(Engine.SceneObject.Find("Canvas/other"), "onDrag",
                                          OnDrag, nil)
    )");
    const std::string path =
        ::testing::TempDir() + "touch-relay-" + std::to_string(::getpid()) + ".json";
    std::ofstream(path) << R"({"actions": [
        {"frame": 1, "action": "TouchDown", "finger": 0, "at": [640, 360]},
        {"frame": 1, "action": "TouchDown", "finger": 1, "at": [940, 360]},
        {"frame": 2, "action": "TouchMove", "finger": 0, "at": [660, 360]},
        {"frame": 2, "action": "TouchMove", "finger": 1, "at": [970, 360]},
        {"frame": 3, "action": "TouchUp", "finger": 1, "at": [970, 360]},
        {"frame": 3, "action": "TouchMove", "finger": 0, "at": [680, 360]},
        {"frame": 4, "action": "TouchUp", "finger": 0, "at": [680, 360]}
    ]})";
    auto* player = engine::ui::StartInputTimeline(path);
    std::remove(path.c_str());
    for (int frame = 0; frame < 6; ++frame)
        Frame();
    EXPECT_EQ(Eval<std::string>("table.concat(seen, ';')"),
              "button #0 660;other #1 970;button #0 680");
    EXPECT_EQ(player->firstFailure(), "");
}

}  // namespace
}  // namespace Tessel::testing
