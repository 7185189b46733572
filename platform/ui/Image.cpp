#include "platform/ui/Image.h"

#include "platform/engine/ComponentRegistry.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Copiers.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/RectMask2D.h"

namespace engine::ui {

void RegisterImageComponents() {
    ComponentRegistry::Register<Image>(Image::kTypeName);
    ComponentRegistry::Register<RawImage>(RawImage::kTypeName);
    ComponentRegistry::Register<RectMask2D>(RectMask2D::kTypeName);
    ComponentRegistry::Register<CanvasGroup>(CanvasGroup::kTypeName);
    RegisterUiCopiers();
}

}  // namespace engine::ui
