// Keyboard, mouse and touch input as scripts read it through Engine.Input.

#include <gtest/gtest.h>

#include "platform/engine/Input.h"
#include "tests/scriptui/ScriptUiFixture.h"

namespace Tessel::testing {
namespace {

using engine::Input;

class InputBindingsTest : public ScriptUiTest {
  protected:
    void TearDown() override {
        Input::Reset();
        ScriptUiTest::TearDown();
    }
};

TEST_F(InputBindingsTest, KeyInputReachesAScript) {
    Input::PressKey("space");
    Input::PressMouseButton(0);
    Input::SetMousePosition({12.f, 34.f});
    Input::AddScroll({0.f, 2.f});
    Input::AddText("hé");
    Input::TouchDown(4, {100.f, 200.f});
    Lua(R"(
        local I = Engine.Input
        local touch = I.GetTouch(0)
        got = table.concat({tostring(I.GetKeyDown("space")), tostring(I.GetKey("space")),
                            tostring(I.GetKeyUp("space")), tostring(I.GetKey("a")),
                            tostring(I.GetMouseButtonDown(0)), tostring(I.GetMouseButton(1)),
                            I.mousePosition.x, I.mousePosition.y, I.mouseScrollDelta.y,
                            I.inputString, I.touchCount, touch.fingerId, touch.position.y,
                            tostring(touch.phase == Engine.TouchPhase.Began)}, " ")
    )");
    EXPECT_EQ(G<std::string>("got"), "true true false false true false 12 34 2 hé 1 4 200 true");
    Input::ReleaseKey("space");
    EXPECT_EQ(Eval<bool>("Engine.Input.GetKeyUp('space') and not Engine.Input.GetKey('space')"),
              true);
}

}  // namespace
}  // namespace Tessel::testing
