// How a canvas is seen, added to Engine.UI.Canvas: `renderMode` (Engine.UI.RenderMode:
// ScreenSpaceOverlay, ScreenSpaceCamera, WorldSpace) and `worldCamera` (the camera a
// camera canvas fills and a world canvas is seen through; nil: none, or the main camera).

#include "bridge/bindings/Registrations.h"
#include "platform/engine/Camera.h"
#include "platform/script/Binding.h"
#include "platform/ui/Canvas.h"

namespace Tessel::bindings {

void BindCanvasModes(script::LuaState& state) {
    using engine::ui::Canvas;
    using engine::ui::RenderMode;
    script::EnumBuilder<RenderMode>(state, "Engine.UI.RenderMode")
        .Value("ScreenSpaceOverlay", RenderMode::ScreenSpaceOverlay)
        .Value("ScreenSpaceCamera", RenderMode::ScreenSpaceCamera)
        .Value("WorldSpace", RenderMode::WorldSpace);
    script::ClassBuilder<Canvas>(state, "Engine.UI.Canvas")
        .Property("renderMode", &Canvas::renderMode, &Canvas::SetRenderMode)
        .Property("worldCamera", &Canvas::worldCamera, &Canvas::SetWorldCamera);
}

}  // namespace Tessel::bindings
