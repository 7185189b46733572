#pragma once
// The state that a copy of a live UI tree takes over from its source (see
// ComponentCopiers): layout, tint and raycast flag, images, text, canvases and the
// controls' values and settings. Change listeners are not copied.

namespace engine::ui {

// Registers the copiers of the UI components; registering again changes nothing.
void RegisterUiCopiers();

}  // namespace engine::ui
