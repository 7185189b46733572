#pragma once
// The platform SDK behind `tessel run`: the desktop simulator.

#include <string>

namespace tessel_tool {

// Main thread, after the data directories are set. Registers the SDK simulator as the
// SDK's class, configured by the JSON file `file` or, when it is empty, by the default
// configuration. Throws (naming the file and the member) when the file cannot be used.
void StartSdkSimulator(const std::string& file);

}  // namespace tessel_tool
