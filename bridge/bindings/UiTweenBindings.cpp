// Tweens of UI elements and the tween callbacks added to Engine.Tween:
//   Engine.Tween.DOAnchorPos(rect, Vector2, seconds), DOSizeDelta(rect, Vector2, seconds),
//   DOColor(graphic, r, g, b, a, seconds), DOFade(graphic, alpha, seconds) for an image,
//   raw image or text; tween:OnStart(fn), tween:OnStepComplete(fn) (once per frame in
//   which loops were completed).

#include <memory>

#include "bridge/bindings/Registrations.h"
#include "bridge/bindings/SharedObjects.h"
#include "platform/script/Binding.h"
#include "platform/script/Delegates.h"
#include "platform/tween/Tween.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiTweens.h"

namespace Tessel::bindings {

namespace {

using engine::tween::Tween;
using TweenPtr = std::shared_ptr<Tween>;
using Action = engine::Callback<void()>;

engine::ui::RectTransform& RectOf(engine::ui::RectTransform* rect) {
    if (!rect)
        throw script::ScriptError("a rect transform is needed");
    return *rect;
}

engine::ui::Graphic& GraphicOf(engine::Component* component) {
    auto* graphic = dynamic_cast<engine::ui::Graphic*>(component);
    if (!graphic)
        throw script::ScriptError("an image, raw image or text is needed");
    return *graphic;
}

}  // namespace

void BindUiTweens(script::LuaState& state) {
    script::ClassBuilder<Tween>(state, "Engine.Tween")
        .Method("OnStart",
                [](Tween& tween, Action callback) -> Tween& { return tween.OnStart(callback); })
        .Params({"callback"})
        .Doc("Calls callback when the tween starts; returns the tween.")
        .Method(
            "OnStepComplete",
            [](Tween& tween, Action callback) -> Tween& { return tween.OnStepComplete(callback); })
        .Params({"callback"})
        .Doc("Calls callback after each loop; returns the tween.")
        .Static("DOAnchorPos",
                [](engine::ui::RectTransform* rect, engine::Vector2 end, float time) -> TweenPtr {
                    return engine::ui::DOAnchorPos(RectOf(rect), end, time);
                })
        .Params({"target", "endValue", "duration"})
        .Doc("Moves a UI rectangle's anchored position over duration seconds.")
        .Static("DOSizeDelta",
                [](engine::ui::RectTransform* rect, engine::Vector2 end, float time) -> TweenPtr {
                    return engine::ui::DOSizeDelta(RectOf(rect), end, time);
                })
        .Params({"target", "endValue", "duration"})
        .Doc("Resizes a UI rectangle over duration seconds.")
        .Static("DOColor",
                [](engine::Component* graphic, float r, float g, float b, float a,
                   float time) -> TweenPtr {
                    return engine::ui::DOColor(GraphicOf(graphic), {r, g, b, a}, time);
                })
        .Params({"target", "r", "g", "b", "a", "duration"})
        .Doc("Fades an image's or text's colour to red, green, blue, alpha over duration seconds.")
        .Static("DOFade",
                [](engine::Component* graphic, float alpha, float time) -> TweenPtr {
                    return engine::ui::DOFade(GraphicOf(graphic), alpha, time);
                })
        .Params({"target", "alpha", "duration"})
        .Doc("Fades an image's or text's alpha over duration seconds.");
    // Reopening the class resets how its objects are held: tweens are shared again.
    script::MakeShared<Tween>(state);
}

}  // namespace Tessel::bindings
