// Feeds arbitrary text to the SDK simulator's configuration reader: it must either
// refuse the text with a configuration error or give a configuration that keeps the
// format's rules.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "platform/java/SdkSimulatorConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    java::SdkSimulatorConfig config;
    try {
        config = java::SdkSimulatorConfig::Parse(text, "fuzz.json");
    } catch (const java::SdkConfigError&) {
        return 0;
    }
    const auto& answerable = java::SdkSimulatorConfig::AnswerableMethods();
    for (const auto& [method, answer] : config.answers) {
        if (std::find(answerable.begin(), answerable.end(), method) == answerable.end() ||
            answer.callback.empty())
            std::abort();
    }
    for (const auto& [query, ready] : config.queries) {
        if (query != "InterstitialIsReady" && query != "RewardAdIsReady")
            std::abort();
    }
    if (config.delay.count() < 0 || config.delay.count() > 3'600'000)
        std::abort();
    const std::filesystem::path record = std::filesystem::path(config.record).lexically_normal();
    if (!config.record.empty() && !record.is_absolute() && *record.begin() == "..")
        std::abort();
    return 0;
}
