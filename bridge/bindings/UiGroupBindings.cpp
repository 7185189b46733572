// What an element does to those below it, in Engine.UI:
//   Engine.UI.RectMask2D   clips its element's children to its rectangle (drawing and hits);
//   Engine.UI.CanvasGroup  alpha (multiplied into everything drawn below), blocksRaycasts,
//                          group:DOFade(alpha, seconds).

#include <memory>

#include "bridge/bindings/Registrations.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/script/Binding.h"
#include "platform/tween/Tween.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/RectMask2D.h"
#include "platform/ui/UiTweens.h"

namespace Tessel::bindings {

void BindUiGroups(script::LuaState& state) {
    using engine::ui::CanvasGroup;
    using engine::ui::RectMask2D;
    engine::ComponentRegistry::Register<RectMask2D>("Engine.UI.RectMask2D");
    script::ClassBuilder<RectMask2D>(state, "Engine.UI.RectMask2D").Base<engine::Component>();
    engine::ComponentRegistry::Register<CanvasGroup>("Engine.UI.CanvasGroup");
    script::ClassBuilder<CanvasGroup>(state, "Engine.UI.CanvasGroup")
        .Base<engine::Component>()
        .Property("alpha", &CanvasGroup::alpha, &CanvasGroup::SetAlpha)
        .Property("blocksRaycasts", &CanvasGroup::blocksRaycasts, &CanvasGroup::SetBlocksRaycasts)
        .Method("DOFade",
                [](CanvasGroup& group, float alpha,
                   float seconds) -> std::shared_ptr<engine::tween::Tween> {
                    return engine::ui::DOFade(group, alpha, seconds);
                })
        .Params({"alpha", "duration"})
        .Doc("Fades the group's alpha, and so everything below it, over duration seconds.");
}

}  // namespace Tessel::bindings
