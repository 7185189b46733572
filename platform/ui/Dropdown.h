#pragma once
// A drop-down list: options (texts) and the index of the chosen one, kept inside the
// options (0 when there are none). A left click or a submit opens or closes the list,
// cancel closes it; the caption text, when set, shows the chosen option. onValueChanged
// runs whenever the index changes, except through SetValueWithoutNotify.

#include <string>
#include <vector>

#include "platform/engine/Object.h"
#include "platform/ui/ChangeEvent.h"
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
    bool isExpanded() const { return expanded_; }
    void Show() { expanded_ = true; }
    void Hide() { expanded_ = false; }

    ChangeEvent<int>& onValueChanged() { return onValueChanged_; }

    void OnPointerClick(PointerEventData& eventData) override;
    void OnSubmit(BaseEventData& eventData) override;
    void OnCancel(BaseEventData& eventData) override;

  private:
    void Set(int value, bool notify);
    void RefreshShownValue();

    std::vector<std::string> options_;
    int value_ = 0;
    bool expanded_ = false;
    Weak<Text> caption_;
    ChangeEvent<int> onValueChanged_;
};

}  // namespace engine::ui
