#pragma once
// A screen-overlay canvas: the root of a UI tree. It lays its rect nodes out in canvas
// units on a fixed reference resolution, scaled to the screen by matching its width,
// its height or a blend of both (matchWidthOrHeight 0 = width, 1 = height). Canvas
// units and screen pixels both have their origin at the lower-left corner, y up.
// Canvases with a higher sortingOrder are drawn, and hit, above lower ones.

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace engine::ui {

class Canvas final : public engine::Component {
  public:
    static constexpr const char* kTypeName = "UI.Canvas";
    std::string_view TypeName() const override { return kTypeName; }

    Vector2 referenceResolution() const { return referenceResolution_; }
    // Ignored unless both sides are positive.
    void SetReferenceResolution(Vector2 resolution);
    float matchWidthOrHeight() const { return match_; }
    void SetMatchWidthOrHeight(float match) { match_ = math::Clamp01(match); }
    int sortingOrder() const { return sortingOrder_; }
    void SetSortingOrder(int order) { sortingOrder_ = order; }

    // Screen pixels per canvas unit.
    float scaleFactor() const;
    // The canvas's size in canvas units (the screen size divided by the scale factor).
    Vector2 size() const;
    Vector2 ScreenToCanvas(Vector2 screen) const { return screen / scaleFactor(); }
    Vector2 CanvasToScreen(Vector2 point) const { return point * scaleFactor(); }

  private:
    Vector2 referenceResolution_{1280.f, 720.f};
    float match_ = 0.5f;
    int sortingOrder_ = 0;
};

}  // namespace engine::ui
