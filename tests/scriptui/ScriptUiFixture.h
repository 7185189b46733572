#pragma once
// A started script host with the UI bound, and a canvas with one button-sized element
// "Canvas/button" known to scripts as `button`.

#include <string>

#include "core/LuaManager.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Screen.h"
#include "tests/host/HostTest.h"

namespace Tessel::testing {

class ScriptUiTest : public HostTest {
  protected:
    void SetUp() override {
        HostTest::SetUp();
        engine::ui::Screen::SetSize({1280.f, 720.f});
        host_ = StartHost(kPlainLaunch);
        ASSERT_NE(host_->lua(), nullptr) << ::testing::PrintToString(log_.messages());
        auto* canvas = engine::SceneObject::Create("Canvas");
        canvas->AddComponent<engine::ui::Canvas>();
        button_ = engine::SceneObject::Create("button", &canvas->node());
        button_->AddComponent<engine::ui::RectTransform>()->SetSizeDelta({200.f, 80.f});
        button_->AddComponent<engine::ui::Image>();
        Lua("button = Engine.SceneObject.Find('Canvas/button'); ES = Engine.UI.EventSystem");
    }

    void Lua(const std::string& source) { Run(host_, source); }
    std::string ErrorOf(const std::string& source) { return LuaErrorOf(host_, source); }
    template <class T>
    T G(const std::string& name) {
        return Global<T>(host_, name);
    }

    // The value of a Lua expression.
    template <class T>
    T Eval(const std::string& expression) {
        Lua("evaluated_ = " + expression);
        return G<T>("evaluated_");
    }

    LuaManager* host_ = nullptr;
    engine::SceneObject* button_ = nullptr;
};

}  // namespace Tessel::testing
