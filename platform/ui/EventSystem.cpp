#include "platform/ui/EventSystem.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/ui/EventHandlers.h"
#include "platform/ui/ExecuteEvents.h"
#include "platform/ui/HitTest.h"
#include "platform/ui/RectTransform.h"

namespace engine::ui {

namespace {

// Presses on the same receiver closer together than this count as one multiple click.
constexpr float kMultiClickSeconds = 0.3f;

std::vector<SceneObject*> ChainOf(SceneObject* object) {
    std::vector<SceneObject*> chain;
    for (Node* at = object ? &object->node() : nullptr; at; at = at->parent())
        chain.push_back(&at->sceneObject());
    return chain;
}

bool Holds(const std::vector<SceneObject*>& chain, SceneObject* object) {
    return std::find(chain.begin(), chain.end(), object) != chain.end();
}

}  // namespace

EventSystem& EventSystem::current() {
    if (EventSystem* system = current_.get(); system && system->isActiveAndEnabled())
        return *system;
    auto* system = SceneObject::Create("EventSystem")->AddComponent<EventSystem>();
    current_ = system;
    return *system;
}

void EventSystem::OnEnable() {
    current_ = this;
}

void EventSystem::Update() {
    if (SceneObject* selected = selected_.get()) {
        BaseEventData data;
        data.selectedObject = selected;
        Execute(selected, data, &IUpdateSelectedHandler::OnUpdateSelected);
    }
}

void EventSystem::SetSelectedGameObject(SceneObject* object) {
    if (selected_.get() == object)
        return;
    BaseEventData data;
    if (SceneObject* old = selected_.get()) {
        data.selectedObject = old;
        Execute(old, data, &IDeselectHandler::OnDeselect);
    }
    selected_ = object;
    if (object) {
        data.selectedObject = object;
        Execute(object, data, &ISelectHandler::OnSelect);
    }
}

// ---- the pointer ----

void EventSystem::HoverOver(SceneObject* object) {
    SceneObject* old = pointer_.pointerEnter.get();
    if (old == object)
        return;
    const std::vector<SceneObject*> oldChain = ChainOf(old);
    const std::vector<SceneObject*> newChain = ChainOf(object);
    for (SceneObject* left : oldChain)
        if (!Holds(newChain, left))
            Execute(left, pointer_, &IPointerExitHandler::OnPointerExit);
    pointer_.pointerEnter = object;
    for (auto at = newChain.rbegin(); at != newChain.rend(); ++at)
        if (!Holds(oldChain, *at))
            Execute(*at, pointer_, &IPointerEnterHandler::OnPointerEnter);
}

void EventSystem::Press(Vector2 position, SceneObject* hit, InputButton button) {
    pointer_.button = button;
    pointer_.delta = position - pointer_.position;
    pointer_.position = position;
    pointer_.pressPosition = position;
    pointer_.pointerCurrentRaycast = hit;
    pointer_.eligibleForClick = true;
    pointer_.dragging = false;
    pointer_.useDragThreshold = true;
    pointer_.scrollDelta = {};
    HoverOver(hit);

    SceneObject* selectable = GetEventHandler<ISelectHandler>(hit);
    SetSelectedGameObject(selectable);
    pointer_.selectedObject = selected_;

    SceneObject* pressed = ExecuteHierarchy(hit, pointer_, &IPointerDownHandler::OnPointerDown);
    if (!pressed)
        pressed = GetEventHandler<IPointerClickHandler>(hit);
    const float now = Time::unscaledTime();
    if (pressed && pressed == lastPressed_.get() && now - pointer_.clickTime < kMultiClickSeconds)
        ++pointer_.clickCount;
    else
        pointer_.clickCount = 1;
    pointer_.clickTime = now;
    lastPressed_ = pressed;
    pointer_.pointerPress = pressed;
    pointer_.rawPointerPress = hit;

    SceneObject* dragged = GetEventHandler<IDragHandler>(hit);
    pointer_.pointerDrag = dragged;
    if (dragged)
        Execute(dragged, pointer_, &IInitializePotentialDragHandler::OnInitializePotentialDrag);
    pressed_ = true;
}

void EventSystem::MoveTo(Vector2 position, SceneObject* hit, bool dragAtOnce) {
    pointer_.delta = position - pointer_.position;
    pointer_.position = position;
    pointer_.pointerCurrentRaycast = hit;
    HoverOver(hit);
    SceneObject* dragged = pointer_.pointerDrag.get();
    if (!pressed_ || !dragged)
        return;
    if (!pointer_.dragging) {
        const float moved = Vector2::Distance(pointer_.pressPosition, position);
        if (!dragAtOnce && pointer_.useDragThreshold && moved < dragThreshold_)
            return;
        pointer_.dragging = true;
        Execute(dragged, pointer_, &IBeginDragHandler::OnBeginDrag);
    }
    // A drag that is not the press's own cancels the press: no click will follow.
    if (SceneObject* pressed = pointer_.pointerPress.get(); pressed && pressed != dragged) {
        Execute(pressed, pointer_, &IPointerUpHandler::OnPointerUp);
        pointer_.pointerPress = nullptr;
        pointer_.rawPointerPress = nullptr;
    }
    pointer_.eligibleForClick = false;
    if (SceneObject* still = pointer_.pointerDrag.get())
        Execute(still, pointer_, &IDragHandler::OnDrag);
}

void EventSystem::Release(Vector2 position, SceneObject* hit) {
    pointer_.delta = position - pointer_.position;
    pointer_.position = position;
    pointer_.pointerCurrentRaycast = hit;
    SceneObject* pressed = pointer_.pointerPress.get();
    if (pressed)
        Execute(pressed, pointer_, &IPointerUpHandler::OnPointerUp);
    if (pressed && pointer_.eligibleForClick &&
        pressed == GetEventHandler<IPointerClickHandler>(hit))
        Execute(pressed, pointer_, &IPointerClickHandler::OnPointerClick);
    if (pointer_.dragging) {
        ExecuteHierarchy(hit, pointer_, &IDropHandler::OnDrop);
        if (SceneObject* dragged = pointer_.pointerDrag.get())
            Execute(dragged, pointer_, &IEndDragHandler::OnEndDrag);
    }
    pointer_.pointerPress = nullptr;
    pointer_.rawPointerPress = nullptr;
    pointer_.pointerDrag = nullptr;
    pointer_.dragging = false;
    pointer_.eligibleForClick = false;
    pressed_ = false;
    HoverOver(hit);
}

void EventSystem::PointerMoveTo(Vector2 screen) {
    MoveTo(screen, HitTest(screen), false);
}

void EventSystem::PointerPress(Vector2 screen, InputButton button) {
    Press(screen, HitTest(screen), button);
}

void EventSystem::PointerRelease(Vector2 screen) {
    Release(screen, HitTest(screen));
}

void EventSystem::PointerScroll(Vector2 screen, Vector2 delta) {
    SceneObject* hit = HitTest(screen);
    pointer_.position = screen;
    pointer_.scrollDelta = delta;
    ExecuteHierarchy(hit, pointer_, &IScrollHandler::OnScroll);
    pointer_.scrollDelta = {};
}

SceneObject* EventSystem::PointerAt(Vector2 screen) {
    return HitTest(screen);
}

// ---- automation ----

Vector2 EventSystem::CenterOf(SceneObject* object) {
    const auto* rect = object ? object->GetComponent<RectTransform>() : nullptr;
    return rect ? rect->screenCenter() : Vector2{};
}

void EventSystem::Click(SceneObject* object) {
    PointerDown(object);
    PointerUp(object);
}

void EventSystem::PointerDown(SceneObject* object) {
    if (object)
        Press(CenterOf(object), object, InputButton::Left);
}

void EventSystem::PointerUp(SceneObject* object) {
    if (object)
        Release(CenterOf(object), object);
}

void EventSystem::PointerEnter(SceneObject* object) {
    if (!object)
        return;
    pointer_.position = CenterOf(object);
    pointer_.pointerEnter = object;
    ExecuteHierarchy(object, pointer_, &IPointerEnterHandler::OnPointerEnter);
}

void EventSystem::PointerExit(SceneObject* object) {
    if (!object)
        return;
    ExecuteHierarchy(object, pointer_, &IPointerExitHandler::OnPointerExit);
    if (pointer_.pointerEnter.get() == object)
        pointer_.pointerEnter = nullptr;
}

void EventSystem::Drag(SceneObject* object, Vector2 from, Vector2 to, int steps) {
    if (!object)
        return;
    steps = std::max(steps, 1);
    Press(from, object, InputButton::Left);
    for (int step = 1; step <= steps; ++step) {
        const Vector2 at = Vector2::Lerp(from, to, static_cast<float>(step) / steps);
        MoveTo(at, HitTest(at), true);
    }
    Release(to, HitTest(to));
}

void EventSystem::Move(SceneObject* object, float x, float y) {
    AxisEventData data;
    data.selectedObject = selected_;
    data.moveVector = {x, y};
    if (x != 0.f || y != 0.f) {
        if (std::abs(x) >= std::abs(y))
            data.moveDir = x > 0.f ? MoveDirection::Right : MoveDirection::Left;
        else
            data.moveDir = y > 0.f ? MoveDirection::Up : MoveDirection::Down;
    }
    ExecuteHierarchy(object, data, &IMoveHandler::OnMove);
}

void EventSystem::Scroll(SceneObject* object, float dx, float dy) {
    if (!object)
        return;
    PointerEventData data = pointer_;
    data.position = CenterOf(object);
    data.scrollDelta = {dx, dy};
    ExecuteHierarchy(object, data, &IScrollHandler::OnScroll);
}

void EventSystem::Submit(SceneObject* object) {
    BaseEventData data;
    data.selectedObject = selected_;
    ExecuteHierarchy(object, data, &ISubmitHandler::OnSubmit);
}

void EventSystem::Cancel(SceneObject* object) {
    BaseEventData data;
    data.selectedObject = selected_;
    ExecuteHierarchy(object, data, &ICancelHandler::OnCancel);
}

}  // namespace engine::ui
