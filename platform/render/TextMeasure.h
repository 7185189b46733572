#pragma once
// What a UI text needs to show whole, in its canvas's units, laid out as the renderer
// lays it out at scale 1 (its rich-text tags read, in its own font or the default one).

namespace engine::ui {
class Text;
}

namespace engine::render {

// The width of its widest line, lines broken only at "\n".
float PreferredWidth(const ui::Text& text);
// The height of its lines, wrapped at its rect's width when it wraps (and has a rect).
float PreferredHeight(const ui::Text& text);

}  // namespace engine::render
