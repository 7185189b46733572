// The renderer for scripts, in the table Engine.Render: which canvases draw into a
// render texture instead of the screen (a raw image can show that texture).

#include "bridge/bindings/Registrations.h"
#include "platform/assets/RenderTexture.h"
#include "platform/render/RenderTargets.h"
#include "platform/script/Binding.h"
#include "platform/ui/Canvas.h"

namespace Tessel::bindings {

void BindRender(script::LuaState& state) {
    using engine::render::RenderTargets;
    script::LibraryBuilder(state, "Engine.Render")
        .Function("SetCanvasTarget",
                  [](engine::ui::Canvas* canvas, engine::RenderTexture* texture) {
                      if (canvas)
                          RenderTargets::SetCanvasTarget(*canvas, texture);
                  })
        .Params({"canvas", "texture"})
        .Doc("Draws the canvas into a render texture (nil: to the screen).")
        .Function("GetCanvasTarget",
                  [](engine::ui::Canvas* canvas) {
                      return canvas ? RenderTargets::TargetOf(*canvas) : nullptr;
                  })
        .Params({"canvas"})
        .Doc("The render texture the canvas draws into, or nil.");
}

}  // namespace Tessel::bindings
