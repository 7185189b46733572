#pragma once
// Settings for an element and everything below it: `alpha` multiplies into the alpha of
// all that is drawn there (nested groups multiply), and with `blocksRaycasts` off nothing
// there is hit. Needs a rect node on its object.

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/SceneRevision.h"

namespace engine::ui {

class CanvasGroup final : public engine::Component {
  public:
    static constexpr const char* kTypeName = "UI.CanvasGroup";
    std::string_view TypeName() const override { return kTypeName; }

    float alpha() const { return alpha_; }
    void SetAlpha(float alpha) { alpha_ = math::Clamp01(alpha); }
    bool blocksRaycasts() const { return blocksRaycasts_; }
    void SetBlocksRaycasts(bool blocks) {
        blocksRaycasts_ = blocks;
        SceneRevision::Bump();
    }

  protected:
    void OnEnable() override;
    void OnDisable() override;

  private:
    float alpha_ = 1.f;
    bool blocksRaycasts_ = true;
};

}  // namespace engine::ui
