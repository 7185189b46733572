#include "platform/render/WorldRenderer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"
#include "platform/engine/SceneObject.h"
#include "platform/render/DrawList.h"
#include "platform/render/Rasterizer.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/render/TextureSource.h"

namespace engine::render {

namespace {

// A renderer as one camera sees it.
struct Visible {
    const SpriteRenderer* renderer;
    int layer;
    float depth;  // along the camera's forward axis
    std::size_t order;
};

std::vector<Visible> VisibleTo(const Camera& camera) {
    std::vector<Visible> visible;
    const std::vector<SpriteRenderer*> renderers = Engine::FindObjectsOfType<SpriteRenderer>();
    for (std::size_t i = 0; i < renderers.size(); ++i) {
        const SpriteRenderer* renderer = renderers[i];
        if (!renderer->enabled() || !renderer->sprite() ||
            !camera.DrawsLayer(renderer->sceneObject().layer()))
            continue;
        const float depth = camera.WorldToScreenPoint(renderer->node().position()).z;
        if (!(depth >= camera.nearClipPlane() && depth <= camera.farClipPlane()))
            continue;
        visible.push_back(
            {renderer, SpriteRenderer::SortingLayerIndex(renderer->sortingLayerName()), depth, i});
    }
    std::sort(visible.begin(), visible.end(), [](const Visible& a, const Visible& b) {
        if (a.layer != b.layer)
            return a.layer < b.layer;
        if (a.renderer->sortingOrder() != b.renderer->sortingOrder())
            return a.renderer->sortingOrder() < b.renderer->sortingOrder();
        if (a.depth != b.depth)
            return a.depth > b.depth;
        return a.order < b.order;
    });
    return visible;
}

// The renderer's node space (its x-y plane) to screen pixels.
Affine2D NodeToPixels(const Camera& camera, const Node& node) {
    const Vector3 origin = camera.WorldToScreenPoint(node.TransformPoint({0.f, 0.f, 0.f}));
    const Vector3 x = camera.WorldToScreenPoint(node.TransformPoint({1.f, 0.f, 0.f}));
    const Vector3 y = camera.WorldToScreenPoint(node.TransformPoint({0.f, 1.f, 0.f}));
    return {x.x - origin.x, x.y - origin.y, y.x - origin.x, y.y - origin.y, origin.x, origin.y};
}

void DrawSprite(const Camera& camera, const SpriteRenderer& renderer, DrawList& list,
                PixelBox box) {
    const Sprite& sprite = *renderer.sprite();
    const Texture2D* texture = sprite.texture();
    if (!texture || texture->width() <= 0 || texture->height() <= 0)
        return;
    const float width = static_cast<float>(texture->width());
    const float height = static_cast<float>(texture->height());
    const Rect area = sprite.rect();
    const Rect uv{area.x / width, area.y / height, area.width / width, area.height / height};
    const Affine2D flip =
        Affine2D::Scale({renderer.flipX() ? -1.f : 1.f, renderer.flipY() ? -1.f : 1.f});
    list.Quad(NodeToPixels(camera, renderer.node()) * flip,
              {renderer.LocalBounds(), uv, renderer.color()}, SourceOf(texture).Within(area), box);
}

}  // namespace

PixelBox WorldRenderer::ViewportOf(const Camera& camera) {
    const Vector4 rect = camera.pixelRect();
    auto round = [](float value) {
        return static_cast<int>(std::clamp(std::round(value), -1e9f, 1e9f));
    };
    return {round(rect.x), round(rect.y), round(rect.x + rect.z), round(rect.y + rect.w)};
}

void WorldRenderer::RenderCamera(const Camera& camera, DrawList& list) {
    const PixelBox box = ViewportOf(camera);
    if (camera.clearFlags() == Camera::ClearFlags::SolidColor) {
        const Vector4 background = camera.backgroundColor();
        list.Clear({background.x, background.y, background.z, background.w}, box);
    }
    for (const Visible& visible : VisibleTo(camera))
        DrawSprite(camera, *visible.renderer, list, box);
}

}  // namespace engine::render
