#pragma once
// A rect node: the layout of a UI element inside its parent's rectangle.
//
// The anchors (anchorMin, anchorMax, normalised in the parent's rectangle) mark a box in
// the parent; sizeDelta is the element's size beyond that box, anchoredPosition the
// offset of its pivot from the pivot's place in the box. Each element has its own space
// with the origin at its pivot; the node's local scale (x and y) scales it about the
// pivot, and the parent's space contains it. The parent is the nearest ancestor with a
// RectTransform or a Canvas; a Canvas fills the screen. Rotation plays no part in the
// layout or in hit testing.

#include "platform/assets/Color.h"
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace engine::ui {

class Canvas;

// Where an element's space sits in canvas units: canvas = origin + scale * local.
struct RectFrame {
    Vector2 origin;
    Vector2 scale{1.f, 1.f};
    Rect local;  // the element's rectangle in its own space

    Vector2 ToCanvas(Vector2 local) const {
        return {origin.x + scale.x * local.x, origin.y + scale.y * local.y};
    }
    Vector2 FromCanvas(Vector2 canvas) const;
    // The rectangle in canvas units (scale applied; a negative scale mirrors it).
    Rect canvasRect() const;
};

class RectTransform final : public engine::Component {
  public:
    static constexpr const char* kTypeName = "UI.RectTransform";
    std::string_view TypeName() const override { return kTypeName; }

    Vector2 anchorMin() const { return anchorMin_; }
    void SetAnchorMin(Vector2 anchor) { anchorMin_ = anchor; }
    Vector2 anchorMax() const { return anchorMax_; }
    void SetAnchorMax(Vector2 anchor) { anchorMax_ = anchor; }
    Vector2 anchoredPosition() const { return anchoredPosition_; }
    void SetAnchoredPosition(Vector2 position) { anchoredPosition_ = position; }
    Vector2 sizeDelta() const { return sizeDelta_; }
    void SetSizeDelta(Vector2 size) { sizeDelta_ = size; }
    Vector2 pivot() const { return pivot_; }
    void SetPivot(Vector2 pivot) { pivot_ = pivot; }

    // The rectangle in this element's own space (its origin at the pivot).
    Rect rect() const { return frame().local; }
    // The rectangle in canvas units, and in screen pixels.
    Rect canvasRect() const { return frame().canvasRect(); }
    Rect screenRect() const;
    // The centre of the rectangle in screen pixels.
    Vector2 screenCenter() const;
    // A screen point in this element's own space.
    Vector2 ScreenToLocal(Vector2 screen) const;
    // The same, failing (false, `local` untouched) for a point that is not finite or an
    // element whose space is squashed flat (a zero scale up its hierarchy).
    bool TryScreenToLocal(Vector2 screen, Vector2& local) const;
    bool ContainsScreenPoint(Vector2 screen) const;

    // The nearest canvas at or above this element, or nullptr.
    Canvas* canvas() const;
    // Where this element's space sits in its canvas.
    RectFrame frame() const;
    // The frame of a child laid out by this element's fields inside `parent`.
    RectFrame FrameIn(const RectFrame& parent) const;

  private:
    Vector2 anchorMin_{0.5f, 0.5f};
    Vector2 anchorMax_{0.5f, 0.5f};
    Vector2 anchoredPosition_;
    Vector2 sizeDelta_{100.f, 100.f};
    Vector2 pivot_{0.5f, 0.5f};
};

// The frame a canvas gives its children: its whole area, origin at its lower-left corner.
RectFrame CanvasFrame(const Canvas& canvas);
// The frame of `node`'s space: a canvas's, a rect node's, or the frame of the nearest
// ancestor that has one for any other object (an object with neither adds nothing).
RectFrame FrameOf(const Node& node);

bool Contains(const Rect& rect, Vector2 point);

}  // namespace engine::ui
