// The engine's UI for scripts, in the table Engine.UI: rect nodes, the canvas, text, the
// event records, the event system with its input automation, and the controls, whose
// values set from a script raise their change events as a user's input would (the
// WithoutNotify setters do not). Also Engine.Tween (tweens and sequences) and the
// animator with its clips and controllers.

#include <memory>
#include <string>
#include <vector>

#include "bridge/bindings/Registrations.h"
#include "bridge/bindings/SharedObjects.h"
#include "platform/anim/Animator.h"
#include "platform/assets/AnimationClip.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Node.h"
#include "platform/engine/SceneObject.h"
#include "platform/script/Binding.h"
#include "platform/script/Delegates.h"
#include "platform/tween/Tweens.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Scrollbar.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"

namespace Tessel::bindings {

namespace {

using engine::SceneObject;
using engine::Vector2;
using namespace engine::ui;

// Each component type answers to its class's script name too, so that
// go:AddComponent(Engine.UI.Slider) and go:AddComponent("UI.Slider") both work.
template <class T>
script::ClassBuilder<T> Component(script::LuaState& state, const std::string& name) {
    engine::ComponentRegistry::Register<T>(name);
    script::ClassBuilder<T> builder(state, name);
    builder.template Base<engine::Component>();
    return builder;
}

void BindLayout(script::LuaState& state) {
    Component<RectTransform>(state, "Engine.UI.RectTransform")
        .Property<&RectTransform::anchorMin, &RectTransform::SetAnchorMin>("anchorMin")
        .Doc("Lower-left anchor, as a fraction of the parent's rectangle.")
        .Property<&RectTransform::anchorMax, &RectTransform::SetAnchorMax>("anchorMax")
        .Doc("Upper-right anchor, as a fraction of the parent's rectangle.")
        .Property<&RectTransform::anchoredPosition, &RectTransform::SetAnchoredPosition>(
            "anchoredPosition")
        .Doc("The pivot's offset from the anchors, in pixels.")
        .Property<&RectTransform::sizeDelta, &RectTransform::SetSizeDelta>("sizeDelta")
        .Doc("The size beyond the anchors' span, in pixels.")
        .Property<&RectTransform::pivot, &RectTransform::SetPivot>("pivot")
        .Doc("The point the rectangle turns and scales around (0 to 1).")
        .ReadOnly<&RectTransform::rect>("rect")
        .Doc("The rectangle in the node's own space.")
        .ReadOnly<&RectTransform::screenRect>("screenRect")
        .Doc("The rectangle on the screen, in pixels.")
        .ReadOnly<&RectTransform::screenCenter>("screenCenter")
        .Doc("The rectangle's centre on the screen.");

    Component<Canvas>(state, "Engine.UI.Canvas")
        .Property<&Canvas::referenceResolution, &Canvas::SetReferenceResolution>(
            "referenceResolution")
        .Doc("The resolution the UI is laid out for.")
        .Property<&Canvas::matchWidthOrHeight, &Canvas::SetMatchWidthOrHeight>("matchWidthOrHeight")
        .Doc("How scaling follows the width (0) or the height (1).")
        .Property<&Canvas::sortingOrder, &Canvas::SetSortingOrder>("sortingOrder")
        .Doc("Canvases with a higher order draw on top.")
        .ReadOnly<&Canvas::scaleFactor>("scaleFactor")
        .Doc("The scale from reference pixels to screen pixels.");

    Component<Text>(state, "Engine.UI.Text")
        .Property(
            "text", [](Text& self) { return self.text(); },
            [](Text& self, const std::string& text) { self.SetText(text); })
        .Doc("The text shown.")
        .Property<&Text::fontSize, &Text::SetFontSize>("fontSize")
        .Doc("The font size in pixels.")
        .Property(
            "alignment", [](Text& self) { return static_cast<int>(self.alignment()); },
            [](Text& self, int anchor) {
                if (anchor >= 0 && anchor <= static_cast<int>(TextAnchor::LowerRight))
                    self.SetAlignment(static_cast<TextAnchor>(anchor));
            })
        .Doc(
            "Where the text sits in its rectangle (Engine.UI text anchor, 0 upper left to 8 lower "
            "right).")
        .Property(
            "horizontalOverflow",
            [](Text& self) { return static_cast<int>(self.horizontalOverflow()); },
            [](Text& self, int mode) {
                self.SetHorizontalOverflow(mode == 1 ? HorizontalWrapMode::Overflow
                                                     : HorizontalWrapMode::Wrap);
            })
        .Doc("0 wraps long lines, 1 lets them overflow.")
        .Method("SetColor",
                [](Text& self, float r, float g, float b, float a) {
                    self.SetColor({r, g, b, a});
                })
        .Params({"r", "g", "b", "a"})
        .Doc("Sets the colour from red, green, blue and alpha, 0 to 1.")
        .Property<&Text::raycastTarget, &Text::SetRaycastTarget>("raycastTarget")
        .Doc("Whether the text takes pointer events.");
}

void BindEventData(script::LuaState& state) {
    script::ClassBuilder<BaseEventData>(state, "Engine.UI.BaseEventData")
        .ReadOnly("selectedObject", [](BaseEventData& self) { return self.selectedObject.get(); })
        .ReadOnlyField<&BaseEventData::used>("used");
    script::ClassBuilder<PointerEventData>(state, "Engine.UI.PointerEventData")
        .Base<BaseEventData>()
        .ReadOnlyField<&PointerEventData::pointerId>("pointerId")
        .ReadOnly("button", [](PointerEventData& self) { return static_cast<int>(self.button); })
        .ReadOnlyField<&PointerEventData::position>("position")
        .ReadOnlyField<&PointerEventData::delta>("delta")
        .ReadOnlyField<&PointerEventData::pressPosition>("pressPosition")
        .ReadOnlyField<&PointerEventData::scrollDelta>("scrollDelta")
        .ReadOnlyField<&PointerEventData::clickCount>("clickCount")
        .ReadOnlyField<&PointerEventData::clickTime>("clickTime")
        .ReadOnlyField<&PointerEventData::dragging>("dragging")
        .ReadOnly("pointerEnter", [](PointerEventData& self) { return self.pointerEnter.get(); })
        .ReadOnly("pointerPress", [](PointerEventData& self) { return self.pointerPress.get(); })
        .ReadOnly("rawPointerPress",
                  [](PointerEventData& self) { return self.rawPointerPress.get(); })
        .ReadOnly("pointerDrag", [](PointerEventData& self) { return self.pointerDrag.get(); })
        .ReadOnly("pointerCurrentRaycast",
                  [](PointerEventData& self) { return self.pointerCurrentRaycast.get(); });
    script::ClassBuilder<AxisEventData>(state, "Engine.UI.AxisEventData")
        .Base<BaseEventData>()
        .ReadOnlyField<&AxisEventData::moveVector>("moveVector")
        .ReadOnly("moveDir", [](AxisEventData& self) { return static_cast<int>(self.moveDir); });
    script::EnumBuilder<MoveDirection>(state, "Engine.UI.MoveDirection")
        .Value("Left", MoveDirection::Left)
        .Value("Up", MoveDirection::Up)
        .Value("Right", MoveDirection::Right)
        .Value("Down", MoveDirection::Down)
        .Value("None", MoveDirection::None);
}

void BindEventSystem(script::LuaState& state) {
    static auto current = []() -> EventSystem& { return EventSystem::current(); };
    Component<EventSystem>(state, "Engine.UI.EventSystem")
        .StaticReadOnly("current", [] { return &current(); })
        .Doc("The event system of the scene.")
        .StaticProperty(
            "dragThreshold", [] { return current().dragThreshold(); },
            [](float pixels) { current().SetDragThreshold(pixels); })
        .Doc("Pixels a pointer moves before a press becomes a drag.")
        .StaticReadOnly("currentSelectedGameObject",
                        [] { return current().currentSelectedGameObject(); })
        .Doc("The selected object, or nil.")
        .Static("Click", [](SceneObject* go) { current().Click(go); })
        .Params({"go"})
        .Doc("Clicks the object as a user would (press and release on it).")
        .Static("PointerDown", [](SceneObject* go) { current().PointerDown(go); })
        .Params({"go"})
        .Doc("Presses a pointer on the object.")
        .Static("PointerUp", [](SceneObject* go) { current().PointerUp(go); })
        .Params({"go"})
        .Doc("Releases the pointer on the object.")
        .Static("PointerEnter", [](SceneObject* go) { current().PointerEnter(go); })
        .Params({"go"})
        .Doc("Moves a pointer onto the object.")
        .Static("PointerExit", [](SceneObject* go) { current().PointerExit(go); })
        .Params({"go"})
        .Doc("Moves the pointer off the object.")
        .Static("Drag", [](SceneObject* go, Vector2 from, Vector2 to,
                           int steps) { current().Drag(go, from, to, steps); })
        .Params({"go", "from", "to", "steps"})
        .Doc("Drags on the object from one screen point to another in steps.")
        .Static("Move", [](SceneObject* go, float x, float y) { current().Move(go, x, y); })
        .Params({"go", "x", "y"})
        .Doc("Sends a move (arrow keys) to the object.")
        .Static("Scroll", [](SceneObject* go, float dx, float dy) { current().Scroll(go, dx, dy); })
        .Params({"go", "dx", "dy"})
        .Doc("Scrolls the object by a wheel delta.")
        .Static("Submit", [](SceneObject* go) { current().Submit(go); })
        .Params({"go"})
        .Doc("Sends submit (enter) to the object.")
        .Static("Cancel", [](SceneObject* go) { current().Cancel(go); })
        .Params({"go"})
        .Doc("Sends cancel (escape) to the object.")
        .Static("Select", [](SceneObject* go) { current().Select(go); })
        .Params({"go"})
        .Doc("Selects the object.")
        .Static("PointerAt", [](Vector2 screen) { return EventSystem::PointerAt(screen); })
        .Params({"screen"})
        .Doc("The topmost object under a screen point, or nil.")
        .Static("PointerMoveTo", [](Vector2 screen) { current().PointerMoveTo(screen); })
        .Params({"screen"})
        .Doc("Moves the pointer to a screen point.")
        .Static("PointerPress", [](Vector2 screen) { current().PointerPress(screen); })
        .Params({"screen"})
        .Doc("Presses the pointer at a screen point.")
        .Static("PointerRelease", [](Vector2 screen) { current().PointerRelease(screen); })
        .Params({"screen"})
        .Doc("Releases the pointer at a screen point.");
}

void SetOptions(Dropdown& dropdown, const std::vector<std::string>& options) {
    dropdown.SetOptions(options);
}

void BindControls(script::LuaState& state) {
    script::ClassBuilder<Selectable>(state, "Engine.UI.Selectable")
        .Base<engine::Component>()
        .Property<&Selectable::interactable, &Selectable::SetInteractable>("interactable")
        .Doc("Whether the control takes input.");

    Component<Button>(state, "Engine.UI.Button").Base<Selectable>();

    Component<Slider>(state, "Engine.UI.Slider")
        .Base<Selectable>()
        .Property<&Slider::value, &Slider::SetValue>("value")
        .Doc("The value; setting it raises the change event.")
        .Property<&Slider::minValue, &Slider::SetMinValue>("minValue")
        .Doc("The smallest value.")
        .Property<&Slider::maxValue, &Slider::SetMaxValue>("maxValue")
        .Doc("The largest value.")
        .Property<&Slider::wholeNumbers, &Slider::SetWholeNumbers>("wholeNumbers")
        .Doc("Whether the value snaps to whole numbers.")
        .Property<&Slider::normalizedValue, &Slider::SetNormalizedValue>("normalizedValue")
        .Doc("The value as a fraction from minValue to maxValue.")
        .Method<&Slider::SetValueWithoutNotify>("SetValueWithoutNotify")
        .Params({"value"})
        .Doc("Sets the value without raising the change event.");

    Component<Scrollbar>(state, "Engine.UI.Scrollbar")
        .Base<Selectable>()
        .Property<&Scrollbar::value, &Scrollbar::SetValue>("value")
        .Doc("The handle's position, 0 to 1; setting it raises the change event.")
        .Property<&Scrollbar::size, &Scrollbar::SetSize>("size")
        .Doc("The handle's size as a fraction of the bar.")
        .Property<&Scrollbar::numberOfSteps, &Scrollbar::SetNumberOfSteps>("numberOfSteps")
        .Doc("How many positions the handle snaps to (0: any).")
        .Method<&Scrollbar::SetValueWithoutNotify>("SetValueWithoutNotify")
        .Params({"value"})
        .Doc("Sets the value without raising the change event.");

    Component<ScrollRect>(state, "Engine.UI.ScrollRect")
        .Property<&ScrollRect::normalizedPosition, &ScrollRect::SetNormalizedPosition>(
            "normalizedPosition")
        .Doc("The scroll position, 0 to 1 on each axis.")
        .Property<&ScrollRect::content, &ScrollRect::SetContent>("content")
        .Doc("The rectangle that scrolls.")
        .Property<&ScrollRect::viewport, &ScrollRect::SetViewport>("viewport")
        .Doc("The rectangle the content is seen through.")
        .Property<&ScrollRect::horizontal, &ScrollRect::SetHorizontal>("horizontal")
        .Doc("Whether it scrolls sideways.")
        .Property<&ScrollRect::vertical, &ScrollRect::SetVertical>("vertical")
        .Doc("Whether it scrolls up and down.")
        .Property<&ScrollRect::scrollSensitivity, &ScrollRect::SetScrollSensitivity>(
            "scrollSensitivity")
        .Doc("Pixels scrolled per wheel step.")
        .Method<&ScrollRect::SetNormalizedPositionWithoutNotify>(
            "SetNormalizedPositionWithoutNotify")
        .Params({"position"})
        .Doc("Sets the position without raising the change event.");

    Component<Toggle>(state, "Engine.UI.Toggle")
        .Base<Selectable>()
        .Property<&Toggle::isOn, &Toggle::SetIsOn>("isOn")
        .Doc("Whether the toggle is on; setting it raises the change event.")
        .Property<&Toggle::group, &Toggle::SetGroup>("group")
        .Doc("The toggle group it belongs to, or nil.")
        .Method<&Toggle::SetIsOnWithoutNotify>("SetIsOnWithoutNotify")
        .Params({"isOn"})
        .Doc("Sets the state without raising the change event.");
    Component<ToggleGroup>(state, "Engine.UI.ToggleGroup")
        .Property<&ToggleGroup::allowSwitchOff, &ToggleGroup::SetAllowSwitchOff>("allowSwitchOff")
        .Doc("Whether every toggle of the group may be off.")
        .Method<&ToggleGroup::AnyTogglesOn>("AnyTogglesOn")
        .Doc("Whether a toggle of the group is on.")
        .Method<&ToggleGroup::SetAllTogglesOff>("SetAllTogglesOff")
        .Doc("Turns every toggle of the group off.");

    Component<Dropdown>(state, "Engine.UI.Dropdown")
        .Base<Selectable>()
        .Property<&Dropdown::value, &Dropdown::SetValue>("value")
        .Doc("The index of the chosen option; setting it raises the change event.")
        .Property<&Dropdown::options, &SetOptions>("options")
        .Doc("The option texts.")
        .Property<&Dropdown::captionText, &Dropdown::SetCaptionText>("captionText")
        .Doc("The text that shows the chosen option.")
        .ReadOnly<&Dropdown::isExpanded>("isExpanded")
        .Doc("Whether the option list is open.")
        .Method<&Dropdown::AddOptions>("AddOptions")
        .Params({"options"})
        .Doc("Appends option texts.")
        .Method<&Dropdown::ClearOptions>("ClearOptions")
        .Doc("Removes every option.")
        .Method<&Dropdown::Show>("Show")
        .Doc("Opens the option list.")
        .Method<&Dropdown::Hide>("Hide")
        .Doc("Closes the option list.")
        .Method<&Dropdown::SetValueWithoutNotify>("SetValueWithoutNotify")
        .Params({"value"})
        .Doc("Chooses an option without raising the change event.");

    Component<InputField>(state, "Engine.UI.InputField")
        .Base<Selectable>()
        .Property(
            "text", [](InputField& self) { return self.text(); },
            [](InputField& self, const std::string& text) { self.SetText(text); })
        .Doc("The text typed; setting it raises the change event.")
        .Property<&InputField::characterLimit, &InputField::SetCharacterLimit>("characterLimit")
        .Doc("The most characters it takes (0: no limit).")
        .Property<&InputField::textComponent, &InputField::SetTextComponent>("textComponent")
        .Doc("The text that shows what is typed.")
        .ReadOnly<&InputField::isFocused>("isFocused")
        .Doc("Whether the field takes key input.")
        .Method<&InputField::ActivateInputField>("ActivateInputField")
        .Doc("Focuses the field.")
        .Method<&InputField::TypeText>("TypeText")
        .Params({"text"})
        .Doc("Types text into the field as a user would.")
        .Method<&InputField::EndEdit>("EndEdit")
        .Doc("Ends editing (raises the end-edit event).")
        .Method("SetTextWithoutNotify",
                [](InputField& self, const std::string& text) { self.SetTextWithoutNotify(text); })
        .Params({"text"})
        .Doc("Sets the text without raising the change event.");
}

// Tweens and sequences reach scripts as one class, Engine.Tween; the sequence members
// refuse a tween that is not a sequence.
engine::tween::Sequence& AsSequence(engine::tween::Tween& tween) {
    auto* sequence = dynamic_cast<engine::tween::Sequence*>(&tween);
    if (!sequence)
        throw script::ScriptError("the tween is not a sequence");
    return *sequence;
}

engine::Node& NodeOf(engine::Node* node) {
    if (!node)
        throw script::ScriptError("a transform is needed");
    return *node;
}

void BindTweens(script::LuaState& state) {
    using engine::Node;
    using engine::Vector3;
    using engine::tween::Tween;
    using TweenPtr = std::shared_ptr<Tween>;
    using Action = engine::Callback<void()>;

    script::ClassBuilder<Tween>(state, "Engine.Tween")
        .ReadOnly<&Tween::isPlaying>("isPlaying")
        .Doc("Whether the tween is running.")
        .ReadOnly<&Tween::isActive>("isActive")
        .Doc("Whether the tween is alive (not killed or finished).")
        .ReadOnly<&Tween::isComplete>("isComplete")
        .Doc("Whether the tween has finished.")
        .ReadOnly<&Tween::duration>("duration")
        .Doc("Seconds per loop.")
        .ReadOnly<&Tween::elapsed>("elapsed")
        .Doc("Seconds played so far.")
        .ReadOnly<&Tween::loops>("loops")
        .Doc("Loops to play (-1: endless).")
        .ReadOnly<&Tween::completedLoops>("completedLoops")
        .Doc("Loops played so far.")
        .Method(
            "Kill", [](Tween& tween) { tween.Kill(); },
            [](Tween& tween, bool complete) { tween.Kill(complete); })
        .Params({"complete"})
        .Doc("Stops the tween; complete jumps it to its end first.")
        .Method<&Tween::Pause>("Pause")
        .Doc("Pauses the tween.")
        .Method<&Tween::Play>("Play")
        .Doc("Plays a paused tween.")
        .Method(
            "SetLoops", [](Tween& tween, int loops) -> Tween& { return tween.SetLoops(loops); },
            [](Tween& tween, int loops, bool yoyo) -> Tween& {
                return tween.SetLoops(
                    loops, yoyo ? engine::tween::LoopType::Yoyo : engine::tween::LoopType::Restart);
            })
        .Params({"loops", "yoyo"})
        .Doc("Plays loops times (-1 endless), back and forth when yoyo; returns the tween.")
        .Method("SetEase",
                [](Tween& tween, const std::string& name) -> Tween& {
                    engine::tween::Ease ease;
                    if (!engine::tween::EaseFromName(name, ease))
                        throw script::ScriptError("unknown ease: " + name);
                    return tween.SetEase(ease);
                })
        .Params({"ease"})
        .Doc("Sets the ease by name (\"Linear\", \"OutQuad\", ...); returns the tween.")
        .Method("SetDelay",
                [](Tween& tween, float seconds) -> Tween& { return tween.SetDelay(seconds); })
        .Params({"seconds"})
        .Doc("Waits that long before starting; returns the tween.")
        .Method("SetUpdate",
                [](Tween& tween, bool unscaled) -> Tween& { return tween.SetUpdate(unscaled); })
        .Params({"unscaled"})
        .Doc("Runs on unscaled time when true; returns the tween.")
        .Method("OnComplete",
                [](Tween& tween, Action callback) -> Tween& { return tween.OnComplete(callback); })
        .Params({"callback"})
        .Doc("Calls callback when the tween finishes; returns the tween.")
        .Method("Append", [](Tween& seq, const TweenPtr& tween) { AsSequence(seq).Append(tween); })
        .Params({"tween"})
        .Doc("Adds a tween at the end of the sequence.")
        .Method("Join", [](Tween& seq, const TweenPtr& tween) { AsSequence(seq).Join(tween); })
        .Params({"tween"})
        .Doc("Plays a tween together with the last one appended.")
        .Method("Insert", [](Tween& seq, float time,
                             const TweenPtr& tween) { AsSequence(seq).Insert(time, tween); })
        .Params({"time", "tween"})
        .Doc("Adds a tween at a time of the sequence.")
        .Method("AppendInterval",
                [](Tween& seq, float seconds) { AsSequence(seq).AppendInterval(seconds); })
        .Params({"seconds"})
        .Doc("Adds a pause at the end of the sequence.")
        .Method("AppendCallback",
                [](Tween& seq, Action callback) { AsSequence(seq).AppendCallback(callback); })
        .Params({"callback"})
        .Doc("Adds a call at the end of the sequence.")
        .Method("InsertCallback",
                [](Tween& seq, float time, Action callback) {
                    AsSequence(seq).InsertCallback(time, callback);
                })
        .Params({"time", "callback"})
        .Doc("Adds a call at a time of the sequence.")
        .Static("Sequence", []() -> TweenPtr { return engine::tween::MakeSequence(); })
        .Doc("Makes an empty sequence of tweens.")
        .Static("DOMove", [](Node* node, Vector3 end,
                             float time) { return engine::tween::DOMove(NodeOf(node), end, time); })
        .Params({"target", "endValue", "duration"})
        .Doc("Moves a node to a world position over duration seconds.")
        .Static("DOLocalMove",
                [](Node* node, Vector3 end, float time) {
                    return engine::tween::DOLocalMove(NodeOf(node), end, time);
                })
        .Params({"target", "endValue", "duration"})
        .Doc("Moves a node to a local position over duration seconds.")
        .Static("DOScale",
                [](Node* node, Vector3 end, float time) {
                    return engine::tween::DOScale(NodeOf(node), end, time);
                })
        .Params({"target", "endValue", "duration"})
        .Doc("Scales a node to endValue over duration seconds.")
        .Static(
            "DOLocalRotate",
            [](Node* node, Vector3 end, float time) {
                return engine::tween::DOLocalRotate(NodeOf(node), end, time);
            },
            [](Node* node, Vector3 end, float time, bool beyond360) {
                return engine::tween::DOLocalRotate(NodeOf(node), end, time,
                                                    beyond360
                                                        ? engine::tween::RotateMode::FastBeyond360
                                                        : engine::tween::RotateMode::Fast);
            })
        .Params({"target", "endValue", "duration", "beyond360"})
        .Doc("Turns a node to local angles; beyond360 turns past a full circle.");
    script::MakeShared<Tween>(state);
}

void BindAnimation(script::LuaState& state) {
    using engine::AnimationClip;
    using engine::Animator;
    using engine::AnimatorOverrideController;
    using engine::RuntimeAnimatorController;

    script::ClassBuilder<AnimationClip>(state, "Engine.AnimationClip")
        .Base<engine::Asset>()
        .Factory([](const std::string& name, float length) {
            return AnimationClip::Create(name, length);
        })
        .Params({"name", "length"})
        .Doc("Makes a clip of length seconds.")
        .ReadOnly<&AnimationClip::length>("length")
        .Doc("The clip's length in seconds.");
    script::ClassBuilder<RuntimeAnimatorController>(state, "Engine.RuntimeAnimatorController")
        .Base<engine::Asset>()
        .Factory([](const std::string& name, const std::vector<AnimationClip*>& clips) {
            return RuntimeAnimatorController::Create(name, clips);
        })
        .Params({"name", "clips"})
        .Doc("Makes a controller of clips.")
        .ReadOnly<&RuntimeAnimatorController::animationClips>("animationClips")
        .Doc("The controller's clips.");
    script::ClassBuilder<AnimatorOverrideController>(state, "Engine.AnimatorOverrideController")
        .Base<RuntimeAnimatorController>()
        .Factory([](const std::string& name, RuntimeAnimatorController* base) {
            return AnimatorOverrideController::Create(name, base);
        })
        .Params({"name", "controller"})
        .Doc("Makes a controller that replaces clips of another.")
        .ReadOnly<&AnimatorOverrideController::runtimeAnimatorController>(
            "runtimeAnimatorController")
        .Doc("The controller whose clips it replaces.")
        .Method<&AnimatorOverrideController::SetOverride>("SetOverride")
        .Params({"original", "replacement"})
        .Doc("Plays replacement wherever original would play.");
    Component<Animator>(state, Animator::kTypeName)
        .Property<&Animator::runtimeAnimatorController, &Animator::SetRuntimeAnimatorController>(
            "runtimeAnimatorController")
        .Doc("The controller whose clips the animator plays.")
        .Property<&Animator::speed, &Animator::SetSpeed>("speed")
        .Doc("Playback speed (1 normal).")
        .ReadOnly<&Animator::currentClip>("currentClip")
        .Doc("The clip playing, or nil.")
        .ReadOnly<&Animator::currentTime>("currentTime")
        .Doc("Seconds into the current clip.")
        .Method<&Animator::Play>("Play")
        .Params({"clipName"})
        .Doc("Plays the clip of that name from its start.");
}

}  // namespace

void BindUi(script::LuaState& state) {
    RegisterUiComponents();
    BindLayout(state);
    BindEventData(state);
    BindEventSystem(state);
    BindControls(state);
    BindTweens(state);
    BindAnimation(state);
}

}  // namespace Tessel::bindings
