#pragma once
// A drop-down list: options (texts) and the index of the chosen one, kept inside the
// options (0 when there are none). A left click or a submit opens or closes the list,
// cancel closes it; the caption text, when set, shows the chosen option. onValueChanged
// runs whenever the index changes, except through SetValueWithoutNotify.
// With a template (an inactive rect node whose first child is the item), opening the
// list shows a copy of the template beside it ("Dropdown List") holding one copy of the
// item per option, each below the one before, its first Text showing the option; a click
// on an item chooses that option and closes the list, which closing destroys.

#include <string>
#include <vector>

#include "platform/engine/Object.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/ChangeEvent.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/Text.h"

namespace engine::ui {

class Dropdown : public Selectable,
                 public IPointerClickHandler,
                 public ISubmitHandler,
                 public ICancelHandler {
  public:
    static constexpr const char* kTypeName = "UI.Dropdown";
    std::string_view TypeName() const override { return kTypeName; }

    int value() const { return value_; }
    void SetValue(int value) { Set(value, true); }
    void SetValueWithoutNotify(int value) { Set(value, false); }
    const std::vector<std::string>& options() const { return options_; }
    // Replaces the options; the index is kept inside them (telling listeners if it moves).
    void SetOptions(std::vector<std::string> options);
    void AddOptions(const std::vector<std::string>& options);
    void ClearOptions() { SetOptions({}); }
    Text* captionText() const { return caption_.get(); }
    void SetCaptionText(Text* caption);
    RectTransform* itemTemplate() const { return template_.get(); }
    void SetTemplate(RectTransform* list) { template_ = list; }
    // The list shown now, or nullptr.
    SceneObject* list() const { return list_.get(); }
    bool isExpanded() const { return expanded_; }
    void Show();
    void Hide();

    ChangeEvent<int>& onValueChanged() { return onValueChanged_; }

    void OnPointerClick(PointerEventData& eventData) override;
    void OnSubmit(BaseEventData& eventData) override;
    void OnCancel(BaseEventData& eventData) override;

  private:
    void Set(int value, bool notify);
    void RefreshShownValue();
    void BuildList();

    std::vector<std::string> options_;
    int value_ = 0;
    bool expanded_ = false;
    Weak<Text> caption_;
    Weak<RectTransform> template_;
    Weak<SceneObject> list_;
    ChangeEvent<int> onValueChanged_;
};

// An option's item in a shown list: a click chooses its option and closes the list.
class DropdownItem final : public engine::Component,
                           public IPointerDownHandler,
                           public IPointerClickHandler {
  public:
    static constexpr const char* kTypeName = "UI.DropdownItem";
    std::string_view TypeName() const override { return kTypeName; }

    DropdownItem(Dropdown* owner, int index) : owner_(owner), index_(index) {}
    int index() const { return index_; }
    // Takes the press, so that it is not the drop-down's (a click goes to the pressed object).
    void OnPointerDown(PointerEventData&) override {}
    void OnPointerClick(PointerEventData& eventData) override;

  private:
    Weak<Dropdown> owner_;
    int index_;
};

}  // namespace engine::ui
