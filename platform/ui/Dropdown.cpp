#include "platform/ui/Dropdown.h"

#include <algorithm>

#include "platform/assets/Instantiate.h"
#include "platform/engine/Engine.h"
#include "platform/ui/Text.h"

namespace engine::ui {

void Dropdown::Set(int value, bool notify) {
    const int last = static_cast<int>(options_.size()) - 1;
    const int clamped = std::clamp(value, 0, std::max(last, 0));
    const bool changed = clamped != value_;
    value_ = clamped;
    RefreshShownValue();
    if (changed && notify)
        onValueChanged_.Invoke(value_);
}

void Dropdown::SetOptions(std::vector<std::string> options) {
    options_ = std::move(options);
    Set(value_, true);
}

void Dropdown::AddOptions(const std::vector<std::string>& options) {
    options_.insert(options_.end(), options.begin(), options.end());
    RefreshShownValue();
}

void Dropdown::SetCaptionText(Text* caption) {
    caption_ = caption;
    RefreshShownValue();
}

void Dropdown::RefreshShownValue() {
    if (Text* caption = caption_.get())
        caption->SetText(value_ < static_cast<int>(options_.size()) ? options_[value_] : "");
}

void Dropdown::Show() {
    if (expanded_)
        return;
    expanded_ = true;
    BuildList();
}

void Dropdown::Hide() {
    expanded_ = false;
    if (SceneObject* shown = list_.get())
        Engine::DestroyImmediate(shown);
    list_ = nullptr;
}

void Dropdown::BuildList() {
    const RectTransform* pattern = template_.get();
    if (!pattern || pattern->node().childCount() == 0)
        return;
    SceneObject* shown = Instantiate(pattern->sceneObject(), pattern->node().parent());
    if (!shown)
        return;
    shown->SetName("Dropdown List");
    list_ = shown;
    Node& item = *shown->node().GetChild(0);
    auto* itemRect = item.sceneObject().GetComponent<RectTransform>();
    const Vector2 first = itemRect ? itemRect->anchoredPosition() : Vector2{};
    const float step = itemRect ? itemRect->rect().height : 0.f;
    // Copies made first, then filled: copying an item copies none of what is added after.
    std::vector<SceneObject*> items{&item.sceneObject()};
    for (std::size_t i = 1; i < options_.size(); ++i)
        items.push_back(Instantiate(item.sceneObject(), &shown->node()));
    for (std::size_t i = 0; i < items.size(); ++i) {
        SceneObject* entry = items[i];
        if (i >= options_.size()) {
            Engine::DestroyImmediate(entry);  // no options: no item
            continue;
        }
        entry->SetName("Item " + std::to_string(i) + ": " + options_[i]);
        if (auto* rect = entry->GetComponent<RectTransform>())
            rect->SetAnchoredPosition({first.x, first.y - step * static_cast<float>(i)});
        if (Text* label = entry->GetComponentInChildren<Text>(true))
            label->SetText(options_[i]);
        entry->AddComponent<DropdownItem>(this, static_cast<int>(i));
    }
    shown->SetActive(true);
}

void Dropdown::OnPointerClick(PointerEventData& eventData) {
    if (eventData.button != InputButton::Left || !IsInteractable())
        return;
    if (expanded_)
        Hide();
    else
        Show();
}

void Dropdown::OnSubmit(BaseEventData&) {
    if (!IsInteractable())
        return;
    if (expanded_)
        Hide();
    else
        Show();
}

void Dropdown::OnCancel(BaseEventData&) {
    Hide();
}

void DropdownItem::OnPointerClick(PointerEventData& eventData) {
    Dropdown* owner = owner_.get();
    if (!owner || eventData.button != InputButton::Left)
        return;
    owner->SetValue(index_);  // a listener may destroy the drop-down
    if ((owner = owner_.get()))
        owner->Hide();
}

}  // namespace engine::ui
