#pragma once
// A component that receives every kind of UI event and does nothing with any: a base
// for components that react to some kinds while their object still receives all.

#include "platform/engine/Component.h"
#include "platform/ui/EventHandlers.h"

namespace Tessel {

class TesselEventTrigger : public engine::Component,
                           public engine::ui::IPointerEnterHandler,
                           public engine::ui::IPointerExitHandler,
                           public engine::ui::IPointerDownHandler,
                           public engine::ui::IPointerUpHandler,
                           public engine::ui::IPointerClickHandler,
                           public engine::ui::IInitializePotentialDragHandler,
                           public engine::ui::IBeginDragHandler,
                           public engine::ui::IDragHandler,
                           public engine::ui::IEndDragHandler,
                           public engine::ui::IDropHandler,
                           public engine::ui::IScrollHandler,
                           public engine::ui::IUpdateSelectedHandler,
                           public engine::ui::ISelectHandler,
                           public engine::ui::IDeselectHandler,
                           public engine::ui::IMoveHandler,
                           public engine::ui::ISubmitHandler,
                           public engine::ui::ICancelHandler {
  public:
    static constexpr const char* kTypeName = "Tessel.TesselEventTrigger";
    std::string_view TypeName() const override { return kTypeName; }

    void OnBeginDrag(engine::ui::PointerEventData&) override {}
    void OnCancel(engine::ui::BaseEventData&) override {}
    void OnDeselect(engine::ui::BaseEventData&) override {}
    void OnDrag(engine::ui::PointerEventData&) override {}
    void OnDrop(engine::ui::PointerEventData&) override {}
    void OnEndDrag(engine::ui::PointerEventData&) override {}
    void OnInitializePotentialDrag(engine::ui::PointerEventData&) override {}
    void OnMove(engine::ui::AxisEventData&) override {}
    void OnPointerClick(engine::ui::PointerEventData&) override {}
    void OnPointerDown(engine::ui::PointerEventData&) override {}
    void OnPointerEnter(engine::ui::PointerEventData&) override {}
    void OnPointerExit(engine::ui::PointerEventData&) override {}
    void OnPointerUp(engine::ui::PointerEventData&) override {}
    void OnScroll(engine::ui::PointerEventData&) override {}
    void OnSelect(engine::ui::BaseEventData&) override {}
    void OnSubmit(engine::ui::BaseEventData&) override {}
    void OnUpdateSelected(engine::ui::BaseEventData&) override {}
};

}  // namespace Tessel
