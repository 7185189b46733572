#pragma once
// The window of `tessel run --window`: shows each rendered frame and feeds the window's
// mouse and keyboard to the UI before each frame; closing it ends the run. Without a
// display, or in a build without the window, it says so in one line and the command
// exits with status 2.

#include "apps/tessel/RunScreenshot.h"

namespace tessel_tool {

// Adds the window step when `window` is set.
void AddWindowStep(bool window, FrameSteps& steps);

}  // namespace tessel_tool
