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
        .Property<&RectTransform::anchorMax, &RectTransform::SetAnchorMax>("anchorMax")
        .Property<&RectTransform::anchoredPosition, &RectTransform::SetAnchoredPosition>(
            "anchoredPosition")
        .Property<&RectTransform::sizeDelta, &RectTransform::SetSizeDelta>("sizeDelta")
        .Property<&RectTransform::pivot, &RectTransform::SetPivot>("pivot")
        .ReadOnly<&RectTransform::rect>("rect")
        .ReadOnly<&RectTransform::screenRect>("screenRect")
        .ReadOnly<&RectTransform::screenCenter>("screenCenter");

    Component<Canvas>(state, "Engine.UI.Canvas")
        .Property<&Canvas::referenceResolution, &Canvas::SetReferenceResolution>(
            "referenceResolution")
        .Property<&Canvas::matchWidthOrHeight, &Canvas::SetMatchWidthOrHeight>("matchWidthOrHeight")
        .Property<&Canvas::sortingOrder, &Canvas::SetSortingOrder>("sortingOrder")
        .ReadOnly<&Canvas::scaleFactor>("scaleFactor");

    Component<Text>(state, "Engine.UI.Text")
        .Property(
            "text", [](Text& self) { return self.text(); },
            [](Text& self, const std::string& text) { self.SetText(text); })
        .Property<&Text::fontSize, &Text::SetFontSize>("fontSize")
        .Property(
            "alignment", [](Text& self) { return static_cast<int>(self.alignment()); },
            [](Text& self, int anchor) {
                if (anchor >= 0 && anchor <= static_cast<int>(TextAnchor::LowerRight))
                    self.SetAlignment(static_cast<TextAnchor>(anchor));
            })
        .Property(
            "horizontalOverflow",
            [](Text& self) { return static_cast<int>(self.horizontalOverflow()); },
            [](Text& self, int mode) {
                self.SetHorizontalOverflow(mode == 1 ? HorizontalWrapMode::Overflow
                                                     : HorizontalWrapMode::Wrap);
            })
        .Method("SetColor",
                [](Text& self, float r, float g, float b, float a) {
                    self.SetColor({r, g, b, a});
                })
        .Property<&Text::raycastTarget, &Text::SetRaycastTarget>("raycastTarget");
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
        .StaticProperty(
            "dragThreshold", [] { return current().dragThreshold(); },
            [](float pixels) { current().SetDragThreshold(pixels); })
        .StaticReadOnly("currentSelectedGameObject",
                        [] { return current().currentSelectedGameObject(); })
        .Static("Click", [](SceneObject* go) { current().Click(go); })
        .Static("PointerDown", [](SceneObject* go) { current().PointerDown(go); })
        .Static("PointerUp", [](SceneObject* go) { current().PointerUp(go); })
        .Static("PointerEnter", [](SceneObject* go) { current().PointerEnter(go); })
        .Static("PointerExit", [](SceneObject* go) { current().PointerExit(go); })
        .Static("Drag", [](SceneObject* go, Vector2 from, Vector2 to,
                           int steps) { current().Drag(go, from, to, steps); })
        .Static("Move", [](SceneObject* go, float x, float y) { current().Move(go, x, y); })
        .Static("Scroll", [](SceneObject* go, float dx, float dy) { current().Scroll(go, dx, dy); })
        .Static("Submit", [](SceneObject* go) { current().Submit(go); })
        .Static("Cancel", [](SceneObject* go) { current().Cancel(go); })
        .Static("Select", [](SceneObject* go) { current().Select(go); })
        .Static("PointerAt", [](Vector2 screen) { return EventSystem::PointerAt(screen); })
        .Static("PointerMoveTo", [](Vector2 screen) { current().PointerMoveTo(screen); })
        .Static("PointerPress", [](Vector2 screen) { current().PointerPress(screen); })
        .Static("PointerRelease", [](Vector2 screen) { current().PointerRelease(screen); });
}

void SetOptions(Dropdown& dropdown, const std::vector<std::string>& options) {
    dropdown.SetOptions(options);
}

void BindControls(script::LuaState& state) {
    script::ClassBuilder<Selectable>(state, "Engine.UI.Selectable")
        .Base<engine::Component>()
        .Property<&Selectable::interactable, &Selectable::SetInteractable>("interactable");

    Component<Button>(state, "Engine.UI.Button").Base<Selectable>();

    Component<Slider>(state, "Engine.UI.Slider")
        .Base<Selectable>()
        .Property<&Slider::value, &Slider::SetValue>("value")
        .Property<&Slider::minValue, &Slider::SetMinValue>("minValue")
        .Property<&Slider::maxValue, &Slider::SetMaxValue>("maxValue")
        .Property<&Slider::wholeNumbers, &Slider::SetWholeNumbers>("wholeNumbers")
        .Property<&Slider::normalizedValue, &Slider::SetNormalizedValue>("normalizedValue")
        .Method<&Slider::SetValueWithoutNotify>("SetValueWithoutNotify");

    Component<Scrollbar>(state, "Engine.UI.Scrollbar")
        .Base<Selectable>()
        .Property<&Scrollbar::value, &Scrollbar::SetValue>("value")
        .Property<&Scrollbar::size, &Scrollbar::SetSize>("size")
        .Property<&Scrollbar::numberOfSteps, &Scrollbar::SetNumberOfSteps>("numberOfSteps")
        .Method<&Scrollbar::SetValueWithoutNotify>("SetValueWithoutNotify");

    Component<ScrollRect>(state, "Engine.UI.ScrollRect")
        .Property<&ScrollRect::normalizedPosition, &ScrollRect::SetNormalizedPosition>(
            "normalizedPosition")
        .Property<&ScrollRect::content, &ScrollRect::SetContent>("content")
        .Property<&ScrollRect::viewport, &ScrollRect::SetViewport>("viewport")
        .Property<&ScrollRect::horizontal, &ScrollRect::SetHorizontal>("horizontal")
        .Property<&ScrollRect::vertical, &ScrollRect::SetVertical>("vertical")
        .Property<&ScrollRect::scrollSensitivity, &ScrollRect::SetScrollSensitivity>(
            "scrollSensitivity")
        .Method<&ScrollRect::SetNormalizedPositionWithoutNotify>(
            "SetNormalizedPositionWithoutNotify");

    Component<Toggle>(state, "Engine.UI.Toggle")
        .Base<Selectable>()
        .Property<&Toggle::isOn, &Toggle::SetIsOn>("isOn")
        .Property<&Toggle::group, &Toggle::SetGroup>("group")
        .Method<&Toggle::SetIsOnWithoutNotify>("SetIsOnWithoutNotify");
    Component<ToggleGroup>(state, "Engine.UI.ToggleGroup")
        .Property<&ToggleGroup::allowSwitchOff, &ToggleGroup::SetAllowSwitchOff>("allowSwitchOff")
        .Method<&ToggleGroup::AnyTogglesOn>("AnyTogglesOn")
        .Method<&ToggleGroup::SetAllTogglesOff>("SetAllTogglesOff");

    Component<Dropdown>(state, "Engine.UI.Dropdown")
        .Base<Selectable>()
        .Property<&Dropdown::value, &Dropdown::SetValue>("value")
        .Property<&Dropdown::options, &SetOptions>("options")
        .Property<&Dropdown::captionText, &Dropdown::SetCaptionText>("captionText")
        .ReadOnly<&Dropdown::isExpanded>("isExpanded")
        .Method<&Dropdown::AddOptions>("AddOptions")
        .Method<&Dropdown::ClearOptions>("ClearOptions")
        .Method<&Dropdown::Show>("Show")
        .Method<&Dropdown::Hide>("Hide")
        .Method<&Dropdown::SetValueWithoutNotify>("SetValueWithoutNotify");

    Component<InputField>(state, "Engine.UI.InputField")
        .Base<Selectable>()
        .Property(
            "text", [](InputField& self) { return self.text(); },
            [](InputField& self, const std::string& text) { self.SetText(text); })
        .Property<&InputField::characterLimit, &InputField::SetCharacterLimit>("characterLimit")
        .Property<&InputField::textComponent, &InputField::SetTextComponent>("textComponent")
        .ReadOnly<&InputField::isFocused>("isFocused")
        .Method<&InputField::ActivateInputField>("ActivateInputField")
        .Method<&InputField::TypeText>("TypeText")
        .Method<&InputField::EndEdit>("EndEdit")
        .Method("SetTextWithoutNotify",
                [](InputField& self, const std::string& text) { self.SetTextWithoutNotify(text); });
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
        .ReadOnly<&Tween::isActive>("isActive")
        .ReadOnly<&Tween::isComplete>("isComplete")
        .ReadOnly<&Tween::duration>("duration")
        .ReadOnly<&Tween::elapsed>("elapsed")
        .ReadOnly<&Tween::loops>("loops")
        .ReadOnly<&Tween::completedLoops>("completedLoops")
        .Method(
            "Kill", [](Tween& tween) { tween.Kill(); },
            [](Tween& tween, bool complete) { tween.Kill(complete); })
        .Method<&Tween::Pause>("Pause")
        .Method<&Tween::Play>("Play")
        .Method(
            "SetLoops", [](Tween& tween, int loops) -> Tween& { return tween.SetLoops(loops); },
            [](Tween& tween, int loops, bool yoyo) -> Tween& {
                return tween.SetLoops(
                    loops, yoyo ? engine::tween::LoopType::Yoyo : engine::tween::LoopType::Restart);
            })
        .Method("SetEase",
                [](Tween& tween, const std::string& name) -> Tween& {
                    engine::tween::Ease ease;
                    if (!engine::tween::EaseFromName(name, ease))
                        throw script::ScriptError("unknown ease: " + name);
                    return tween.SetEase(ease);
                })
        .Method("SetDelay",
                [](Tween& tween, float seconds) -> Tween& { return tween.SetDelay(seconds); })
        .Method("SetUpdate",
                [](Tween& tween, bool unscaled) -> Tween& { return tween.SetUpdate(unscaled); })
        .Method("OnComplete",
                [](Tween& tween, Action callback) -> Tween& { return tween.OnComplete(callback); })
        .Method("Append", [](Tween& seq, const TweenPtr& tween) { AsSequence(seq).Append(tween); })
        .Method("Join", [](Tween& seq, const TweenPtr& tween) { AsSequence(seq).Join(tween); })
        .Method("Insert", [](Tween& seq, float time,
                             const TweenPtr& tween) { AsSequence(seq).Insert(time, tween); })
        .Method("AppendInterval",
                [](Tween& seq, float seconds) { AsSequence(seq).AppendInterval(seconds); })
        .Method("AppendCallback",
                [](Tween& seq, Action callback) { AsSequence(seq).AppendCallback(callback); })
        .Method("InsertCallback",
                [](Tween& seq, float time, Action callback) {
                    AsSequence(seq).InsertCallback(time, callback);
                })
        .Static("Sequence", []() -> TweenPtr { return engine::tween::MakeSequence(); })
        .Static("DOMove", [](Node* node, Vector3 end,
                             float time) { return engine::tween::DOMove(NodeOf(node), end, time); })
        .Static("DOLocalMove",
                [](Node* node, Vector3 end, float time) {
                    return engine::tween::DOLocalMove(NodeOf(node), end, time);
                })
        .Static("DOScale",
                [](Node* node, Vector3 end, float time) {
                    return engine::tween::DOScale(NodeOf(node), end, time);
                })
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
            });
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
        .ReadOnly<&AnimationClip::length>("length");
    script::ClassBuilder<RuntimeAnimatorController>(state, "Engine.RuntimeAnimatorController")
        .Base<engine::Asset>()
        .Factory([](const std::string& name, const std::vector<AnimationClip*>& clips) {
            return RuntimeAnimatorController::Create(name, clips);
        })
        .ReadOnly<&RuntimeAnimatorController::animationClips>("animationClips");
    script::ClassBuilder<AnimatorOverrideController>(state, "Engine.AnimatorOverrideController")
        .Base<RuntimeAnimatorController>()
        .Factory([](const std::string& name, RuntimeAnimatorController* base) {
            return AnimatorOverrideController::Create(name, base);
        })
        .ReadOnly<&AnimatorOverrideController::runtimeAnimatorController>(
            "runtimeAnimatorController")
        .Method<&AnimatorOverrideController::SetOverride>("SetOverride");
    Component<Animator>(state, Animator::kTypeName)
        .Property<&Animator::runtimeAnimatorController, &Animator::SetRuntimeAnimatorController>(
            "runtimeAnimatorController")
        .Property<&Animator::speed, &Animator::SetSpeed>("speed")
        .ReadOnly<&Animator::currentClip>("currentClip")
        .ReadOnly<&Animator::currentTime>("currentTime")
        .Method<&Animator::Play>("Play");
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
