#pragma once
// A UI text label.

#include <string>
#include <string_view>

#include "platform/assets/FontAsset.h"
#include "platform/ui/Graphic.h"

namespace engine::ui {

// Where the lines sit in the text's rectangle.
enum class TextAnchor {
    UpperLeft = 0,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};
// Whether lines wider than the rectangle wrap at words or run on.
enum class HorizontalWrapMode { Wrap = 0, Overflow = 1 };

class Text : public Graphic {
  public:
    static constexpr const char* kTypeName = "UI.Text";

    const std::string& text() const { return text_; }
    void SetText(std::string text) { text_ = std::move(text); }
    int fontSize() const { return fontSize_; }
    void SetFontSize(int size) { fontSize_ = size; }
    TextAnchor alignment() const { return alignment_; }
    void SetAlignment(TextAnchor alignment) { alignment_ = alignment; }
    HorizontalWrapMode horizontalOverflow() const { return horizontalOverflow_; }
    void SetHorizontalOverflow(HorizontalWrapMode mode) { horizontalOverflow_ = mode; }
    // The font asset it is drawn with; nullptr (unset or destroyed): the renderer's default.
    FontAsset* font() const { return font_.get(); }
    void SetFont(FontAsset* font) { font_ = font; }

    std::string_view TypeName() const override { return kTypeName; }

  private:
    std::string text_;
    int fontSize_ = 14;
    TextAnchor alignment_ = TextAnchor::UpperLeft;
    HorizontalWrapMode horizontalOverflow_ = HorizontalWrapMode::Wrap;
    Weak<FontAsset> font_;
};

// Registers the UI components (text, rect nodes, canvas, event system and controls) with
// the engine's component registry by their type names.
void RegisterUiComponents();

}  // namespace engine::ui
