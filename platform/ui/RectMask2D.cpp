#include "platform/ui/RectMask2D.h"

#include "platform/engine/SceneObject.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/RectTransform.h"

namespace engine::ui {

void RectMask2D::OnEnable() {
    clipped_ = sceneObject().GetComponent<RectTransform>();
    if (RectTransform* rect = clipped_.get())
        rect->AddClip(+1);
}

void RectMask2D::OnDisable() {
    if (RectTransform* rect = clipped_.get())
        rect->AddClip(-1);
    clipped_ = nullptr;
}

void CanvasGroup::OnEnable() {
    if (auto* rect = sceneObject().GetComponent<RectTransform>())
        rect->SetGroup(this);
}

void CanvasGroup::OnDisable() {
    if (auto* rect = sceneObject().GetComponent<RectTransform>(); rect && rect->group() == this)
        rect->SetGroup(nullptr);
}

}  // namespace engine::ui
