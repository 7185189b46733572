#pragma once
// A UI text label.

#include <string>
#include <string_view>

#include "platform/ui/Graphic.h"

namespace engine::ui {

class Text : public Graphic {
  public:
    static constexpr const char* kTypeName = "UI.Text";

    const std::string& text() const { return text_; }
    void SetText(std::string text) { text_ = std::move(text); }
    int fontSize() const { return fontSize_; }
    void SetFontSize(int size) { fontSize_ = size; }

    std::string_view TypeName() const override { return kTypeName; }

  private:
    std::string text_;
    int fontSize_ = 14;
};

// Registers the UI components (text, rect nodes, canvas, event system and controls) with
// the engine's component registry by their type names.
void RegisterUiComponents();

}  // namespace engine::ui
