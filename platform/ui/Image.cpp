#include "platform/ui/Image.h"

#include "platform/engine/ComponentRegistry.h"
#include "platform/ui/Copiers.h"
#include "platform/ui/RawImage.h"

namespace engine::ui {

void RegisterImageComponents() {
    ComponentRegistry::Register<Image>(Image::kTypeName);
    ComponentRegistry::Register<RawImage>(RawImage::kTypeName);
    RegisterUiCopiers();
}

}  // namespace engine::ui
