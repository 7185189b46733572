#include "platform/ui/Copiers.h"

#include "platform/assets/Instantiate.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Scrollbar.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"

namespace engine::ui {

namespace {

void CopyLayout(const RectTransform& source, RectTransform& copy, const CopyMap&) {
    copy.SetAnchorMin(source.anchorMin());
    copy.SetAnchorMax(source.anchorMax());
    copy.SetAnchoredPosition(source.anchoredPosition());
    copy.SetSizeDelta(source.sizeDelta());
    copy.SetPivot(source.pivot());
}

void CopyGraphic(const Graphic& source, Graphic& copy, const CopyMap&) {
    copy.SetColor(source.color());
    copy.SetRaycastTarget(source.raycastTarget());
}

void CopyImage(const Image& source, Image& copy, const CopyMap&) {
    copy.SetSprite(source.sprite());
    copy.SetImageType(source.imageType());
    copy.SetBorder(source.border());
}

void CopyRawImage(const RawImage& source, RawImage& copy, const CopyMap&) {
    copy.SetTexture(source.texture());
    copy.SetUvRect(source.uvRect());
}

void CopyText(const Text& source, Text& copy, const CopyMap&) {
    copy.SetText(source.text());
    copy.SetFontSize(source.fontSize());
    copy.SetAlignment(source.alignment());
    copy.SetHorizontalOverflow(source.horizontalOverflow());
}

void CopyCanvas(const Canvas& source, Canvas& copy, const CopyMap& map) {
    copy.SetReferenceResolution(source.referenceResolution());
    copy.SetMatchWidthOrHeight(source.matchWidthOrHeight());
    copy.SetSortingOrder(source.sortingOrder());
    copy.SetRenderMode(source.renderMode());
    copy.SetWorldCamera(map.Map(source.worldCamera()));
}

void CopySelectable(const Selectable& source, Selectable& copy, const CopyMap&) {
    copy.SetInteractable(source.interactable());
}

void CopySlider(const Slider& source, Slider& copy, const CopyMap&) {
    copy.SetMinValue(source.minValue());
    copy.SetMaxValue(source.maxValue());
    copy.SetWholeNumbers(source.wholeNumbers());
    copy.SetDirection(source.direction());
    copy.SetValueWithoutNotify(source.value());
}

void CopyScrollbar(const Scrollbar& source, Scrollbar& copy, const CopyMap&) {
    copy.SetSize(source.size());
    copy.SetNumberOfSteps(source.numberOfSteps());
    copy.SetDirection(source.direction());
    copy.SetValueWithoutNotify(source.value());
}

// The group is joined last: a copy that is on then switches the group's others off.
void CopyToggle(const Toggle& source, Toggle& copy, const CopyMap& map) {
    copy.SetIsOnWithoutNotify(source.isOn());
    copy.SetGroup(map.Map(source.group()));
}

void CopyToggleGroup(const ToggleGroup& source, ToggleGroup& copy, const CopyMap&) {
    copy.SetAllowSwitchOff(source.allowSwitchOff());
}

void CopyScrollRect(const ScrollRect& source, ScrollRect& copy, const CopyMap& map) {
    copy.SetContent(map.Map(source.content()));
    copy.SetViewport(map.Map(source.viewport()));
    copy.SetHorizontal(source.horizontal());
    copy.SetVertical(source.vertical());
    copy.SetScrollSensitivity(source.scrollSensitivity());
}

void CopyDropdown(const Dropdown& source, Dropdown& copy, const CopyMap& map) {
    copy.SetOptions(source.options());
    copy.SetCaptionText(map.Map(source.captionText()));
    copy.SetTemplate(map.Map(source.itemTemplate()));
    copy.SetValueWithoutNotify(source.value());
}

void CopyGroup(const CanvasGroup& source, CanvasGroup& copy, const CopyMap&) {
    copy.SetAlpha(source.alpha());
    copy.SetBlocksRaycasts(source.blocksRaycasts());
}

void CopyInputField(const InputField& source, InputField& copy, const CopyMap& map) {
    copy.SetCharacterLimit(source.characterLimit());
    copy.SetTextComponent(map.Map(source.textComponent()));
    copy.SetTextWithoutNotify(source.text());
}

}  // namespace

void RegisterUiCopiers() {
    ComponentCopiers::Register<RectTransform>(CopyLayout);
    ComponentCopiers::Register<Graphic>(CopyGraphic);
    ComponentCopiers::Register<Image>(CopyImage);
    ComponentCopiers::Register<RawImage>(CopyRawImage);
    ComponentCopiers::Register<Text>(CopyText);
    ComponentCopiers::Register<Canvas>(CopyCanvas);
    ComponentCopiers::Register<Selectable>(CopySelectable);
    ComponentCopiers::Register<Slider>(CopySlider);
    ComponentCopiers::Register<Scrollbar>(CopyScrollbar);
    ComponentCopiers::Register<Toggle>(CopyToggle);
    ComponentCopiers::Register<ToggleGroup>(CopyToggleGroup);
    ComponentCopiers::Register<ScrollRect>(CopyScrollRect);
    ComponentCopiers::Register<Dropdown>(CopyDropdown);
    ComponentCopiers::Register<InputField>(CopyInputField);
    ComponentCopiers::Register<CanvasGroup>(CopyGroup);
}

}  // namespace engine::ui
