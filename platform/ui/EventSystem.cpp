#include "platform/ui/EventSystem.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/engine/Log.h"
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

// The object and its ancestors, held weakly: an enter or exit handler may destroy any.
std::vector<Weak<SceneObject>> ChainOf(SceneObject* object) {
    std::vector<Weak<SceneObject>> chain;
    for (Node* at = object ? &object->node() : nullptr; at; at = at->parent())
        chain.emplace_back(&at->sceneObject());
    return chain;
}

bool Holds(const std::vector<Weak<SceneObject>>& chain, const Weak<SceneObject>& object) {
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

// ---- the pointers ----

void EventSystem::HoverOver(PointerState& pointer, SceneObject* object) {
    PointerEventData& data = pointer.data;
    SceneObject* old = data.pointerEnter.get();
    if (old == object)
        return;
    const std::vector<Weak<SceneObject>> oldChain = ChainOf(old);
    const std::vector<Weak<SceneObject>> newChain = ChainOf(object);
    for (const Weak<SceneObject>& left : oldChain)
        if (left.get() && !Holds(newChain, left))
            Execute(left.get(), data, &IPointerExitHandler::OnPointerExit);
    data.pointerEnter = newChain.empty() ? nullptr : newChain.front().get();
    for (auto at = newChain.rbegin(); at != newChain.rend(); ++at)
        if (at->get() && !Holds(oldChain, *at))
            Execute(at->get(), data, &IPointerEnterHandler::OnPointerEnter);
}

void EventSystem::Press(PointerState& pointer, Vector2 position, SceneObject* hitObject,
                        InputButton button) {
    PointerEventData& data = pointer.data;
    const Weak<SceneObject> hit = hitObject;
    data.button = button;
    data.delta = position - data.position;
    data.position = position;
    data.pressPosition = position;
    data.pointerCurrentRaycast = hit;
    data.eligibleForClick = true;
    data.dragging = false;
    data.useDragThreshold = true;
    data.scrollDelta = {};
    HoverOver(pointer, hit.get());

    SceneObject* selectable = GetEventHandler<ISelectHandler>(hit.get());
    SetSelectedGameObject(selectable);
    data.selectedObject = selected_;

    Weak<SceneObject> pressed =
        ExecuteHierarchy(hit.get(), data, &IPointerDownHandler::OnPointerDown);
    if (!pressed.get())
        pressed = GetEventHandler<IPointerClickHandler>(hit.get());
    const float now = Time::unscaledTime();
    if (pressed.get() && pressed == pointer.lastPressed &&
        now - data.clickTime < kMultiClickSeconds)
        ++data.clickCount;
    else
        data.clickCount = 1;
    data.clickTime = now;
    pointer.lastPressed = pressed;
    data.pointerPress = pressed;
    data.rawPointerPress = hit;

    data.pointerDrag = GetEventHandler<IDragHandler>(hit.get());
    if (SceneObject* dragged = data.pointerDrag.get())
        Execute(dragged, data, &IInitializePotentialDragHandler::OnInitializePotentialDrag);
    pointer.pressed = true;
}

void EventSystem::MoveTo(PointerState& pointer, Vector2 position, SceneObject* hit,
                         bool dragAtOnce) {
    PointerEventData& data = pointer.data;
    data.delta = position - data.position;
    data.position = position;
    data.pointerCurrentRaycast = hit;
    HoverOver(pointer, hit);
    const Weak<SceneObject> dragged = data.pointerDrag;
    if (!pointer.pressed || !dragged.get())
        return;
    if (!data.dragging) {
        const float moved = Vector2::Distance(data.pressPosition, position);
        if (!dragAtOnce && data.useDragThreshold && moved < dragThreshold_)
            return;
        data.dragging = true;
        Execute(dragged.get(), data, &IBeginDragHandler::OnBeginDrag);
    }
    // A drag that is not the press's own cancels the press: no click will follow.
    if (SceneObject* pressed = data.pointerPress.get();
        pressed && !(data.pointerPress == dragged)) {
        Execute(pressed, data, &IPointerUpHandler::OnPointerUp);
        data.pointerPress = nullptr;
        data.rawPointerPress = nullptr;
    }
    data.eligibleForClick = false;
    if (SceneObject* still = data.pointerDrag.get())
        Execute(still, data, &IDragHandler::OnDrag);
}

void EventSystem::Release(PointerState& pointer, Vector2 position, SceneObject* hitObject) {
    PointerEventData& data = pointer.data;
    const Weak<SceneObject> hit = hitObject;
    data.delta = position - data.position;
    data.position = position;
    data.pointerCurrentRaycast = hit;
    const Weak<SceneObject> pressed = data.pointerPress;
    if (pressed.get())
        Execute(pressed.get(), data, &IPointerUpHandler::OnPointerUp);
    if (pressed.get() && data.eligibleForClick &&
        pressed.get() == GetEventHandler<IPointerClickHandler>(hit.get()))
        Execute(pressed.get(), data, &IPointerClickHandler::OnPointerClick);
    if (data.dragging) {
        ExecuteHierarchy(hit.get(), data, &IDropHandler::OnDrop);
        if (SceneObject* dragged = data.pointerDrag.get())
            Execute(dragged, data, &IEndDragHandler::OnEndDrag);
    }
    data.pointerPress = nullptr;
    data.rawPointerPress = nullptr;
    data.pointerDrag = nullptr;
    data.dragging = false;
    data.eligibleForClick = false;
    pointer.pressed = false;
    HoverOver(pointer, hit.get());
}

void EventSystem::PointerMoveTo(Vector2 screen) {
    MoveTo(mouse_, screen, HitTest(screen), false);
}

void EventSystem::PointerPress(Vector2 screen, InputButton button) {
    Press(mouse_, screen, HitTest(screen), button);
}

void EventSystem::PointerRelease(Vector2 screen) {
    Release(mouse_, screen, HitTest(screen));
}

void EventSystem::PointerScroll(Vector2 screen, Vector2 delta) {
    SceneObject* hit = HitTest(screen);
    mouse_.data.position = screen;
    mouse_.data.scrollDelta = delta;
    ExecuteHierarchy(hit, mouse_.data, &IScrollHandler::OnScroll);
    mouse_.data.scrollDelta = {};
}

// ---- touches ----

const PointerEventData* EventSystem::touch(int fingerId) const {
    const auto found = touches_.find(fingerId);
    return found == touches_.end() ? nullptr : &found->second->data;
}

void EventSystem::TouchDown(int fingerId, Vector2 screen) {
    if (fingerId < 0)
        return;
    // The local reference keeps the state alive should a handler lift this finger.
    if (const auto found = touches_.find(fingerId); found != touches_.end()) {
        const std::shared_ptr<PointerState> pointer = found->second;
        if (!(pointer->data.position == screen))
            MoveTo(*pointer, screen, HitTest(screen), false);
        return;
    }
    if (touches_.size() >= kMaxTouches) {
        if (!warnedTooManyTouches_)
            Log::Warning("UI: more than " + std::to_string(kMaxTouches) +
                         " fingers down; further fingers are ignored");
        warnedTooManyTouches_ = true;
        return;
    }
    auto pointer = std::make_shared<PointerState>();
    pointer->data.pointerId = fingerId;
    pointer->data.position = screen;
    touches_.emplace(fingerId, pointer);
    Press(*pointer, screen, HitTest(screen), InputButton::Left);
}

void EventSystem::TouchUp(int fingerId, Vector2 screen) {
    const auto found = touches_.find(fingerId);
    if (found == touches_.end())
        return;
    const std::shared_ptr<PointerState> pointer = found->second;
    touches_.erase(found);
    if (!(pointer->data.position == screen))
        MoveTo(*pointer, screen, HitTest(screen), false);
    Release(*pointer, screen, HitTest(screen));
    HoverOver(*pointer, nullptr);  // a lifted finger is over nothing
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
        Press(mouse_, CenterOf(object), object, InputButton::Left);
}

void EventSystem::PointerUp(SceneObject* object) {
    if (object)
        Release(mouse_, CenterOf(object), object);
}

void EventSystem::PointerEnter(SceneObject* object) {
    if (!object)
        return;
    mouse_.data.position = CenterOf(object);
    mouse_.data.pointerEnter = object;
    ExecuteHierarchy(object, mouse_.data, &IPointerEnterHandler::OnPointerEnter);
}

void EventSystem::PointerExit(SceneObject* object) {
    if (!object)
        return;
    ExecuteHierarchy(object, mouse_.data, &IPointerExitHandler::OnPointerExit);
    if (mouse_.data.pointerEnter.get() == object)
        mouse_.data.pointerEnter = nullptr;
}

void EventSystem::Drag(SceneObject* object, Vector2 from, Vector2 to, int steps) {
    if (!object)
        return;
    steps = std::max(steps, 1);
    Press(mouse_, from, object, InputButton::Left);
    for (int step = 1; step <= steps; ++step) {
        const Vector2 at = Vector2::Lerp(from, to, static_cast<float>(step) / steps);
        MoveTo(mouse_, at, HitTest(at), true);
    }
    Release(mouse_, to, HitTest(to));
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
    PointerEventData data = mouse_.data;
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
