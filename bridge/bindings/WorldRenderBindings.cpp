// What cameras draw: Engine.SpriteRenderer, and the camera's drawing settings (depth,
// clear flags, background colour, viewport). Colours are Vector4 (x, y, z, w = r, g, b,
// a) or four numbers to SetColor / SetBackgroundColor.

#include <string>
#include <vector>

#include "bridge/bindings/Registrations.h"
#include "platform/engine/Camera.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/script/Binding.h"
#include "platform/script/LuaRef.h"

namespace Tessel::bindings {

namespace {

using engine::Camera;
using engine::Color;
using engine::Vector4;
using engine::render::SpriteRenderer;

Vector4 AsVector(Color color) {
    return {color.r, color.g, color.b, color.a};
}
Color AsColor(Vector4 rgba) {
    return {rgba.x, rgba.y, rgba.z, rgba.w};
}

// The strings of a list table, at most the renderer's number of layers.
std::vector<std::string> LayerNames(const script::LuaTable& names) {
    std::vector<std::string> layers;
    const int count = names.Length();
    for (int i = 1; i <= count && layers.size() < SpriteRenderer::kMaxSortingLayers; ++i)
        layers.push_back(names.Get<std::string>(i));
    return layers;
}

void BindSpriteRenderer(script::LuaState& state) {
    engine::ComponentRegistry::Register<SpriteRenderer>(SpriteRenderer::kTypeName);
    script::ClassBuilder<SpriteRenderer>(state, SpriteRenderer::kTypeName)
        .Base<engine::Component>()
        .Property<&SpriteRenderer::sprite, &SpriteRenderer::SetSprite>("sprite")
        .Property(
            "color", [](const SpriteRenderer& self) { return AsVector(self.color()); },
            [](SpriteRenderer& self, Vector4 rgba) { self.SetColor(AsColor(rgba)); })
        .Method("SetColor",
                [](SpriteRenderer& self, float r, float g, float b, float a) {
                    self.SetColor({r, g, b, a});
                })
        .Params({"r", "g", "b", "a"})
        .Doc("Sets the tint from red, green, blue and alpha, 0 to 1.")
        .Property<&SpriteRenderer::flipX, &SpriteRenderer::SetFlipX>("flipX")
        .Property<&SpriteRenderer::flipY, &SpriteRenderer::SetFlipY>("flipY")
        .Property(
            "sortingLayerName", [](const SpriteRenderer& self) { return self.sortingLayerName(); },
            [](SpriteRenderer& self, std::string name) { self.SetSortingLayerName(name); })
        .Property<&SpriteRenderer::sortingOrder, &SpriteRenderer::SetSortingOrder>("sortingOrder")
        .Static("SetSortingLayers",
                [](script::LuaTable names) { SpriteRenderer::SetSortingLayers(LayerNames(names)); })
        .Params({"names"});
}

void BindCameraDrawing(script::LuaState& state) {
    script::EnumBuilder<Camera::ClearFlags>(state, "Engine.CameraClearFlags")
        .Value("SolidColor", Camera::ClearFlags::SolidColor)
        .Value("Nothing", Camera::ClearFlags::Nothing);
    script::ClassBuilder<Camera>(state, Camera::kTypeName)
        .Property<&Camera::depth, &Camera::SetDepth>("depth")
        .Property<&Camera::clearFlags, &Camera::SetClearFlags>("clearFlags")
        .Property<&Camera::backgroundColor, &Camera::SetBackgroundColor>("backgroundColor")
        .Method("SetBackgroundColor",
                [](Camera& self, float r, float g, float b, float a) {
                    self.SetBackgroundColor({r, g, b, a});
                })
        .Params({"r", "g", "b", "a"})
        .Doc("Sets the clear colour from red, green, blue and alpha, 0 to 1.")
        .Property(
            "rect",
            [](const Camera& self) {
                const Camera::Viewport v = self.viewport();
                return Vector4{v.x, v.y, v.width, v.height};
            },
            [](Camera& self, Vector4 v) {
                self.SetViewport({v.x, v.y, v.z, v.w});
            })
        .ReadOnly<&Camera::pixelRect>("pixelRect");
}

}  // namespace

void BindWorldRender(script::LuaState& state) {
    BindSpriteRenderer(state);
    BindCameraDrawing(state);
}

}  // namespace Tessel::bindings
