#pragma once
// A rect node: the layout of a UI element inside its parent's rectangle, and the
// placement of its node (one placement: the node's local position is the pivot's place).
//
// The anchors (anchorMin, anchorMax, normalised in the parent's rectangle) mark a box in
// the parent; sizeDelta is the element's size beyond that box, anchoredPosition the
// offset of its pivot from the pivot's place in the box. Each element has its own space
// with the origin at its pivot; the node's local position (x, y) is that pivot in the
// parent's space, so setting it sets anchoredPosition and reading it reads the layout.
// The node's local rotation turns and its local scale scales the element about the
// pivot; the parent's space contains it. The parent is the nearest ancestor with a
// RectTransform or a Canvas; a Canvas fills the screen and starts a space of its own in
// canvas units, so a UI node's world position is its point in canvas units.

#include "platform/assets/Color.h"
#include "platform/engine/Affine2D.h"
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Node.h"
#include "platform/engine/Object.h"
#include "platform/ui/CanvasGroup.h"

namespace engine::ui {

class Canvas;

// Where an element's space sits in canvas units: canvas = toCanvas(local).
struct RectFrame {
    Affine2D toCanvas;
    Rect local;  // the element's rectangle in its own space

    Vector2 ToCanvas(Vector2 point) const { return toCanvas.Apply(point); }
    // False (and `local` untouched) when the space is squashed flat.
    bool TryFromCanvas(Vector2 canvas, Vector2& point) const;
    Vector2 FromCanvas(Vector2 canvas) const;
    // The rectangle's bounds in canvas units (turned, scaled or mirrored as placed).
    Rect canvasRect() const;
    bool ContainsCanvasPoint(Vector2 canvas) const;
};

class RectTransform final : public engine::Component, public engine::NodePlacement {
  public:
    static constexpr const char* kTypeName = "UI.RectTransform";
    std::string_view TypeName() const override { return kTypeName; }

    Vector2 anchorMin() const { return anchorMin_; }
    void SetAnchorMin(Vector2 anchor) { Changed(anchorMin_ = anchor); }
    Vector2 anchorMax() const { return anchorMax_; }
    void SetAnchorMax(Vector2 anchor) { Changed(anchorMax_ = anchor); }
    Vector2 anchoredPosition() const { return anchoredPosition_; }
    void SetAnchoredPosition(Vector2 position) { Changed(anchoredPosition_ = position); }
    Vector2 sizeDelta() const { return sizeDelta_; }
    void SetSizeDelta(Vector2 size) { Changed(sizeDelta_ = size); }
    Vector2 pivot() const { return pivot_; }
    void SetPivot(Vector2 pivot) { Changed(pivot_ = pivot); }

    // The rectangle in this element's own space (its origin at the pivot).
    Rect rect() const;
    // The rectangle's bounds in canvas units, and in screen pixels.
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
    // This element's rectangle in its own space, laid out in a parent's rectangle.
    Rect RectIn(const Rect& parentRect) const;
    // The pivot's place in a parent's rectangle (the local position of the node there).
    Vector2 PivotIn(const Rect& parentRect) const;
    // The map from this element's space to its parent's.
    Affine2D ToParent(const Rect& parentRect) const;

    // Whether an enabled RectMask2D clips this element's children to its rectangle.
    bool clipsChildren() const { return clips_ > 0; }
    void AddClip(int change) { Changed(clips_ += change); }
    // The enabled canvas group on this element, or nullptr.
    const CanvasGroup* group() const { return group_.get(); }
    void SetGroup(CanvasGroup* group) { Changed(group_ = group); }

    static constexpr int kPlacementRank = 0;
    Vector3 PlacedPosition(Vector3 stored) const override;
    Vector3 PlaceAt(Vector3 position) override;
    int placementRank() const override { return kPlacementRank; }

  private:
    template <class T>
    static void Changed(const T&) {
        SceneRevision::Bump();
    }

    Vector2 anchorMin_{0.5f, 0.5f};
    Vector2 anchorMax_{0.5f, 0.5f};
    Vector2 anchoredPosition_;
    Vector2 sizeDelta_{100.f, 100.f};
    Vector2 pivot_{0.5f, 0.5f};
    int clips_ = 0;
    Weak<CanvasGroup> group_;
};

// The rect node that places `node`, or nullptr (none, or a canvas places it).
inline const RectTransform* PlacingRect(const Node& node) {
    const NodePlacement* placement = node.placement();
    return placement && placement->placementRank() == RectTransform::kPlacementRank
               ? static_cast<const RectTransform*>(placement)
               : nullptr;
}

// The frame a canvas gives its children: its whole area, origin at its lower-left corner.
RectFrame CanvasFrame(const Canvas& canvas);
// The frame of `node`'s space: a canvas's, a rect node's, or for any other object its
// parent's frame moved by its node's transform, keeping the parent's rectangle.
RectFrame FrameOf(const Node& node);
// The rectangle of `node`'s space alone (what its rect-node children lay out in).
Rect LocalRectOf(const Node& node);
// The map from a node's space to its parent's for a node without a rect node.
Affine2D NodeToParent(const Node& node);

bool Contains(const Rect& rect, Vector2 point);

}  // namespace engine::ui
