#pragma once
// A screen-overlay canvas: the root of a UI tree. It lays its rect nodes out in canvas
// units on a fixed reference resolution, scaled to the screen by matching its width,
// its height or a blend of both (matchWidthOrHeight 0 = width, 1 = height). Canvas
// units and screen pixels both have their origin at the lower-left corner, y up.
// Canvases with a higher sortingOrder are drawn, and hit, above lower ones.
// A canvas owns its node's placement: it is the origin of a space of its own, in canvas
// units (a UI node's world position is its point in canvas units), whatever its parents
// and its own node say. Re-parenting an element under it keeps the element's scale.
// Enabled canvases on active objects keep themselves in a registry, so drawing and hit
// testing never scan the scene for them.

#include <cstdint>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Node.h"

namespace engine::ui {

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

    // Screen pixels per canvas unit.
    float scaleFactor() const;
    // The canvas's size in canvas units (the screen size divided by the scale factor).
    Vector2 size() const;
    Vector2 ScreenToCanvas(Vector2 screen) const { return screen / scaleFactor(); }
    Vector2 CanvasToScreen(Vector2 point) const { return point * scaleFactor(); }

    // The enabled canvases on active objects in drawing order: by sortingOrder, the one
    // made first first among equals. Valid until a canvas is enabled, disabled, made,
    // destroyed or reordered; copy it before calling anything that may do so.
    static const std::vector<Canvas*>& InDrawingOrder();

    Vector3 PlacedPosition(Vector3) const override { return {}; }
    Vector3 PlaceAt(Vector3 position) override { return position; }
    Vector3 PlacedScale(Vector3) const override { return Vector3::One(); }
    Quaternion PlacedRotation(Quaternion) const override { return Quaternion::Identity(); }
    bool startsSpace() const override { return true; }
    static constexpr int kPlacementRank = 1;
    int placementRank() const override { return kPlacementRank; }

  protected:
    void OnEnable() override;
    void OnDisable() override;

  private:
    void Register();
    void Unregister();

    std::uint64_t madeAs_;  // creation sequence: the tie-break of equal orders
    bool registered_ = false;
    Vector2 referenceResolution_{1280.f, 720.f};
    float match_ = 0.5f;
    int sortingOrder_ = 0;
};

}  // namespace engine::ui
