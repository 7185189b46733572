#pragma once
// Clips its element's children to the element's rectangle: what lies outside it (a scroll
// view's content scrolled past its viewport) is neither drawn nor hit. Needs a rect node
// on its object when it is enabled.

#include "platform/engine/Component.h"
#include "platform/engine/Object.h"
#include "platform/ui/RectTransform.h"

namespace engine::ui {

class RectMask2D final : public engine::Component {
  public:
    static constexpr const char* kTypeName = "UI.RectMask2D";
    std::string_view TypeName() const override { return kTypeName; }

  protected:
    void OnEnable() override;
    void OnDisable() override;

  private:
    Weak<RectTransform> clipped_;
};

}  // namespace engine::ui
