#include "platform/render/TextMeasure.h"

#include <limits>
#include <vector>

#include "platform/engine/SceneObject.h"
#include "platform/render/TextLayout.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace engine::render {
namespace {

// The text's lines at its font size, wrapped at `width` when `wrap`.
Vector2 Measure(const ui::Text& text, bool wrap, float width) {
    Font* font = text.font() ? Font::Of(*text.font()) : nullptr;
    if (!font)
        font = Font::Default();
    if (!font || text.text().empty() || text.fontSize() < 1)
        return {0.f, 0.f};
    const StyledText styled = ParseRichText(text.text(), {text.fontSize(), text.color()}, 1.f);
    return MeasureLines(LayoutText(styled, *font, width, wrap));
}

}  // namespace

float PreferredWidth(const ui::Text& text) {
    return Measure(text, false, std::numeric_limits<float>::infinity()).x;
}

float PreferredHeight(const ui::Text& text) {
    const auto* rect = text.sceneObject().GetComponent<ui::RectTransform>();
    const bool wrap = rect && text.horizontalOverflow() == ui::HorizontalWrapMode::Wrap;
    return Measure(text, wrap, wrap ? rect->rect().width : 0.f).y;
}

}  // namespace engine::render
