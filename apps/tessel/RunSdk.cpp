#include "apps/tessel/RunSdk.h"

#include "platform/java/SdkSimulator.h"

namespace tessel_tool {

void StartSdkSimulator(const std::string& file) {
    java::SdkSimulator::Install(file.empty() ? java::SdkSimulatorConfig::Default()
                                             : java::SdkSimulatorConfig::Load(file));
}

}  // namespace tessel_tool
