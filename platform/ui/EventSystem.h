#pragma once
// The UI event system: the pointers and the selection. It turns pointer input (a real
// pointer's moves, presses and releases at screen points, found by hit testing) into the
// UI events of the receivers, and drives objects directly for input automation (Click,
// Drag, Move, ...), where each event goes to the named object or, when that object
// does not receive its kind, to the nearest ancestor that does.
//
// A press goes to the nearest pointer-down receiver (else the nearest click receiver);
// the release sends pointer-up there and a click when the pointer is released over the
// same receiver without having dragged. The nearest drag receiver gets the potential-drag
// event at the press and begins to drag once the pointer has moved dragThreshold pixels
// (at once when a receiver cleared useDragThreshold); a drag ends with a drop on the
// object under the pointer and the end-drag event. Enter and exit follow the object
// under the pointer through the hierarchy. The selected object gets update-selected
// every frame. Main thread only.
//
// The mouse is pointer -1. Each finger down is a pointer of its own (pointerId = its
// finger id) with its own press, enter/exit, click and drag, so two fingers can drag two
// objects at once. At most kMaxTouches fingers are tracked; further fingers are ignored
// (one warning) until one lifts. A handler may lift another finger or destroy the object
// another finger is dragging: the pointers hold their objects by weak reference.

#include <cstddef>
#include <map>
#include <memory>
#include <string_view>

#include "platform/engine/Component.h"
#include "platform/engine/Object.h"
#include "platform/ui/EventData.h"

namespace engine::ui {

class EventSystem : public engine::Component {
  public:
    static constexpr const char* kTypeName = "UI.EventSystem";
    std::string_view TypeName() const override { return kTypeName; }

    // The event system in use: the one enabled most recently, or a new one on an object
    // "EventSystem" when there is none.
    static EventSystem& current();

    float dragThreshold() const { return dragThreshold_; }
    void SetDragThreshold(float pixels) { dragThreshold_ = pixels < 0.f ? 0.f : pixels; }
    SceneObject* currentSelectedGameObject() const { return selected_.get(); }
    // Deselects the selected object and selects `object` (nullptr: none).
    void SetSelectedGameObject(SceneObject* object);
    const PointerEventData& pointer() const { return mouse_.data; }
    // The finger's pointer while it is down; nullptr otherwise.
    const PointerEventData* touch(int fingerId) const;
    int touchCount() const { return static_cast<int>(touches_.size()); }
    static constexpr std::size_t kMaxTouches = 10;

    // A real pointer, at screen points.
    void PointerMoveTo(Vector2 screen);
    void PointerPress(Vector2 screen, InputButton button = InputButton::Left);
    void PointerRelease(Vector2 screen);
    void PointerScroll(Vector2 screen, Vector2 delta);
    // A finger (id 0 and up) put down at a screen point, or moved there while down.
    void TouchDown(int fingerId, Vector2 screen);
    void TouchUp(int fingerId, Vector2 screen);

    // Input automation. The pointer stands at the object's centre (its rect node's, or
    // the origin without one) and the object counts as hit.
    void Click(SceneObject* object);
    void PointerDown(SceneObject* object);
    void PointerUp(SceneObject* object);
    void PointerEnter(SceneObject* object);
    void PointerExit(SceneObject* object);
    // Presses on the object at `from`, drags through `steps` moves (at least one) to `to`
    // and releases there over whatever is under that point.
    void Drag(SceneObject* object, Vector2 from, Vector2 to, int steps);
    void Move(SceneObject* object, float x, float y);
    void Scroll(SceneObject* object, float dx, float dy);
    void Submit(SceneObject* object);
    void Cancel(SceneObject* object);
    void Select(SceneObject* object) { SetSelectedGameObject(object); }
    // What a real pointer at the screen point would hit.
    static SceneObject* PointerAt(Vector2 screen);

  protected:
    void OnEnable() override;
    void Update() override;

  private:
    // One pointer: the mouse's, or a finger's while it is down.
    struct PointerState {
        PointerEventData data;
        bool pressed = false;
        Weak<SceneObject> lastPressed;
    };

    void Press(PointerState& pointer, Vector2 position, SceneObject* hit, InputButton button);
    void MoveTo(PointerState& pointer, Vector2 position, SceneObject* hit, bool dragAtOnce);
    void Release(PointerState& pointer, Vector2 position, SceneObject* hit);
    // Sends exit to the objects the pointer left and enter to those it is now over.
    static void HoverOver(PointerState& pointer, SceneObject* object);
    static Vector2 CenterOf(SceneObject* object);

    static inline Weak<EventSystem> current_;
    PointerState mouse_;
    // Shared so that a finger lifted by a handler stays valid for the call sending it.
    std::map<int, std::shared_ptr<PointerState>> touches_;
    bool warnedTooManyTouches_ = false;
    float dragThreshold_ = 10.f;
    Weak<SceneObject> selected_;
};

}  // namespace engine::ui
