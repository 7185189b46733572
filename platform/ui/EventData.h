#pragma once
// The records the UI event system hands to receivers.

#include "platform/engine/Math.h"
#include "platform/engine/Object.h"
#include "platform/engine/SceneObject.h"

namespace engine::ui {

enum class InputButton { Left, Right, Middle };
enum class MoveDirection { Left, Up, Right, Down, None };

struct BaseEventData {
    // The object selected when the event was sent.
    Weak<SceneObject> selectedObject;
    // Set by a receiver that consumed the event.
    bool used = false;
    void Use() { used = true; }
};

struct PointerEventData : BaseEventData {
    int pointerId = -1;
    InputButton button = InputButton::Left;
    Vector2 position;       // screen pixels
    Vector2 delta;          // since the last pointer event
    Vector2 pressPosition;  // where the current press began
    Vector2 scrollDelta;
    int clickCount = 0;
    float clickTime = 0.f;  // unscaled time of the last press
    bool eligibleForClick = false;
    bool dragging = false;
    // A receiver of the potential-drag event may clear it to start dragging at once.
    bool useDragThreshold = true;
    Weak<SceneObject> pointerEnter;           // the object the pointer is over
    Weak<SceneObject> pointerPress;           // the receiver of the current press
    Weak<SceneObject> rawPointerPress;        // the object hit by the press
    Weak<SceneObject> pointerDrag;            // the receiver of the current drag
    Weak<SceneObject> pointerCurrentRaycast;  // the object under the pointer now
};

struct AxisEventData : BaseEventData {
    Vector2 moveVector;
    MoveDirection moveDir = MoveDirection::None;
};

}  // namespace engine::ui
