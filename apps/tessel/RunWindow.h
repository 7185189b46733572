#pragma once
// The window of `tessel run --window`: shows each rendered frame and feeds the window's
// mouse and keyboard to the UI before each frame; closing it ends the run. Without a
// display, or in a build without the window, it says so in one line and the command
// exits with status 2. Unless the run is `--fast`, the mixer plays through the default
// audio device (its clock then follows the device); without one the run goes on silent
// after a line saying why.

#include "apps/tessel/RunScreenshot.h"

namespace tessel_tool {

// Adds the window step when `window` is set; with sound unless `fast`.
void AddWindowStep(bool window, bool fast, FrameSteps& steps);

}  // namespace tessel_tool
