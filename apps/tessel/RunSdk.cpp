#include "apps/tessel/RunSdk.h"

#include <utility>

#include "platform/java/SdkSimulator.h"

namespace tessel_tool {

void StartSdkSimulator(const std::string& file) {
    if (file.empty()) {
        java::SdkSimulator::Install(java::SdkSimulatorConfig::Default());
        return;
    }
    java::SdkSimulatorConfig config = java::SdkSimulatorConfig::Load(file);
    try {
        java::SdkSimulator::Install(std::move(config));
    } catch (const java::SdkConfigError& error) {
        throw java::SdkConfigError(file + ": " + error.what());
    }
}

}  // namespace tessel_tool
