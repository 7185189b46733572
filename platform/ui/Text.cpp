#include "platform/ui/Text.h"

#include "platform/engine/ComponentRegistry.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Copiers.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Scrollbar.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Toggle.h"

namespace engine::ui {

void RegisterUiComponents() {
    ComponentRegistry::Register<Text>(Text::kTypeName);
    ComponentRegistry::Register<RectTransform>(RectTransform::kTypeName);
    ComponentRegistry::Register<Canvas>(Canvas::kTypeName);
    ComponentRegistry::Register<EventSystem>(EventSystem::kTypeName);
    ComponentRegistry::Register<Button>(Button::kTypeName);
    ComponentRegistry::Register<Slider>(Slider::kTypeName);
    ComponentRegistry::Register<Scrollbar>(Scrollbar::kTypeName);
    ComponentRegistry::Register<ScrollRect>(ScrollRect::kTypeName);
    ComponentRegistry::Register<Toggle>(Toggle::kTypeName);
    ComponentRegistry::Register<ToggleGroup>(ToggleGroup::kTypeName);
    ComponentRegistry::Register<Dropdown>(Dropdown::kTypeName);
    ComponentRegistry::Register<InputField>(InputField::kTypeName);
    RegisterUiCopiers();
}

}  // namespace engine::ui
