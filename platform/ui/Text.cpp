#include "platform/ui/Text.h"

#include "platform/engine/ComponentRegistry.h"

namespace engine::ui {

void RegisterUiComponents() {
    ComponentRegistry::Register<Text>(Text::kTypeName);
}

}  // namespace engine::ui
