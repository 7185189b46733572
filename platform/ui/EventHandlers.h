/*
 * Declares one abstract class with a single method for each kind of UI event, all stamped out by a
 * macro that is undefined again at the end. A control such as Button derives from the kinds it
 * wants, and the event system names a method, such as &IDragHandler::OnDrag, to say which kind it
 * sends.
 */
#pragma once
// The seventeen kinds of UI event. A component receives a kind by deriving from its
// interface; the event system finds receivers by these interfaces.

#include "platform/ui/EventData.h"

namespace engine::ui {

// The closing brace has no semicolon, so each use supplies it. The record is passed by non-const
// reference, so a receiver can write to it, for example to clear useDragThreshold.
#define TESSEL_UI_HANDLER(Interface, Method, Data) \
    class Interface {                              \
      public:                                      \
        virtual ~Interface() = default;            \
        virtual void Method(Data& eventData) = 0;  \
    }

TESSEL_UI_HANDLER(IPointerEnterHandler, OnPointerEnter, PointerEventData);
TESSEL_UI_HANDLER(IPointerExitHandler, OnPointerExit, PointerEventData);
TESSEL_UI_HANDLER(IPointerDownHandler, OnPointerDown, PointerEventData);
TESSEL_UI_HANDLER(IPointerUpHandler, OnPointerUp, PointerEventData);
TESSEL_UI_HANDLER(IPointerClickHandler, OnPointerClick, PointerEventData);
TESSEL_UI_HANDLER(IInitializePotentialDragHandler, OnInitializePotentialDrag, PointerEventData);
TESSEL_UI_HANDLER(IBeginDragHandler, OnBeginDrag, PointerEventData);
TESSEL_UI_HANDLER(IDragHandler, OnDrag, PointerEventData);
TESSEL_UI_HANDLER(IEndDragHandler, OnEndDrag, PointerEventData);
TESSEL_UI_HANDLER(IDropHandler, OnDrop, PointerEventData);
TESSEL_UI_HANDLER(IScrollHandler, OnScroll, PointerEventData);
// Sent from EventSystem::Update to the selected object.
TESSEL_UI_HANDLER(IUpdateSelectedHandler, OnUpdateSelected, BaseEventData);
TESSEL_UI_HANDLER(ISelectHandler, OnSelect, BaseEventData);
TESSEL_UI_HANDLER(IDeselectHandler, OnDeselect, BaseEventData);
TESSEL_UI_HANDLER(IMoveHandler, OnMove, AxisEventData);
TESSEL_UI_HANDLER(ISubmitHandler, OnSubmit, BaseEventData);
TESSEL_UI_HANDLER(ICancelHandler, OnCancel, BaseEventData);

#undef TESSEL_UI_HANDLER

}  // namespace engine::ui
