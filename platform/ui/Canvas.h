#pragma once
// A canvas: the root of a UI tree. It lays its rect nodes out in canvas units on a fixed
// reference resolution, scaled to its view by matching its width, its height or a blend
// of both (matchWidthOrHeight 0 = width, 1 = height). Canvas units and screen pixels both
// have their origin at the lower-left corner, y up. Canvases with a higher sortingOrder
// are drawn, and hit, above lower ones. By its render mode a canvas is
//   ScreenSpaceOverlay  over the whole screen, above everything the cameras draw;
//   ScreenSpaceCamera   over its camera's viewport, drawn with that camera after its
//                       world (an overlay while it has no camera);
//   WorldSpace          a flat object in the world, referenceResolution canvas units wide
//                       and high from its node's origin, its node's transform placing,
//                       turning and scaling it; seen through its camera (or the main one).
// A screen canvas owns its node's placement: it is the origin of a space of its own, in
// canvas units (a UI node's world position is its point in canvas units), whatever its
// parents and its own node say; re-parenting an element under it keeps the element's
// scale. A world canvas's space is its node's.
// Enabled canvases on active objects keep themselves in a registry, so drawing and hit
// testing never scan the scene for them.

#include <cstdint>
#include <vector>

#include "platform/assets/Color.h"
#include "platform/engine/Affine2D.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Node.h"

namespace engine::ui {

enum class RenderMode { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };

class Canvas final : public engine::Component, public engine::NodePlacement {
  public:
    Canvas();
    ~Canvas() override;

    static constexpr const char* kTypeName = "UI.Canvas";
    std::string_view TypeName() const override { return kTypeName; }

    Vector2 referenceResolution() const { return referenceResolution_; }
    // Ignored unless both sides are positive.
    void SetReferenceResolution(Vector2 resolution);
    float matchWidthOrHeight() const { return match_; }
    void SetMatchWidthOrHeight(float match) {
        match_ = math::Clamp01(match);
        SceneRevision::Bump();
    }
    int sortingOrder() const { return sortingOrder_; }
    void SetSortingOrder(int order);
    RenderMode renderMode() const { return renderMode_; }
    void SetRenderMode(RenderMode mode);
    Camera* worldCamera() const;
    void SetWorldCamera(Camera* camera);
    // The camera that draws this canvas: none for an overlay; for a world canvas its
    // camera or else the main one.
    Camera* drawingCamera() const;

    // Screen pixels per canvas unit across its view (1 for a world canvas).
    float scaleFactor() const;
    // The canvas's size in canvas units (its view's size divided by the scale factor; a
    // world canvas's reference resolution).
    Vector2 size() const;
    // Canvas units to screen pixels (for a world canvas through its camera: exact for an
    // orthographic one, and for a perspective one the canvas faces).
    Affine2D canvasToScreen() const;
    Vector2 ScreenToCanvas(Vector2 screen) const;
    Vector2 CanvasToScreen(Vector2 point) const { return canvasToScreen().Apply(point); }

    // The enabled canvases on active objects in drawing order: by sortingOrder, the one
    // made first first among equals. Valid until a canvas is enabled, disabled, made,
    // destroyed or reordered; copy it before calling anything that may do so.
    static const std::vector<Canvas*>& InDrawingOrder();

    bool inWorld() const { return renderMode_ == RenderMode::WorldSpace; }
    Vector3 PlacedPosition(Vector3 stored) const override { return inWorld() ? stored : Vector3{}; }
    Vector3 PlaceAt(Vector3 position) override { return position; }
    Vector3 PlacedScale(Vector3 stored) const override {
        return inWorld() ? stored : Vector3::One();
    }
    Quaternion PlacedRotation(Quaternion stored) const override {
        return inWorld() ? stored : Quaternion::Identity();
    }
    bool startsSpace() const override { return !inWorld(); }
    static constexpr int kPlacementRank = 1;
    int placementRank() const override { return kPlacementRank; }

  protected:
    void OnEnable() override;
    void OnDisable() override;

  private:
    void Register();
    void Unregister();
    // The view a screen canvas fills, in screen pixels: the screen, or its camera's viewport.
    Rect view() const;

    std::uint64_t madeAs_;  // creation sequence: the tie-break of equal orders
    bool registered_ = false;
    Vector2 referenceResolution_{1280.f, 720.f};
    float match_ = 0.5f;
    int sortingOrder_ = 0;
    RenderMode renderMode_ = RenderMode::ScreenSpaceOverlay;
    Weak<Camera> camera_;
};

}  // namespace engine::ui
