#pragma once
// A push button: onClick runs on a left click or a submit while it takes input.

#include "platform/ui/ChangeEvent.h"
#include "platform/ui/Selectable.h"

namespace engine::ui {

class Button : public Selectable, public IPointerClickHandler, public ISubmitHandler {
  public:
    static constexpr const char* kTypeName = "UI.Button";
    std::string_view TypeName() const override { return kTypeName; }

    ChangeEvent<>& onClick() { return onClick_; }

    void OnPointerClick(PointerEventData& eventData) override {
        if (eventData.button == InputButton::Left && IsInteractable())
            onClick_.Invoke();
    }
    void OnSubmit(BaseEventData&) override {
        if (IsInteractable())
            onClick_.Invoke();
    }

  private:
    ChangeEvent<> onClick_;
};

}  // namespace engine::ui
