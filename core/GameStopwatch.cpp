#include "core/GameStopwatch.h"

#include <algorithm>
#include <cstdio>

#include "core/TesselDebug.h"

namespace Tessel {

namespace {
constexpr std::string_view kNoRecords = "=======暂无任何计时器记录=======";
constexpr std::string_view kAllHeader = "=======GameStopWatch=======";
}  // namespace

std::optional<std::deque<GameStopwatch::Entry>> GameStopwatch::stopwatches_;

void Stopwatch::Start() {
    if (running_)
        return;
    startedAt_ = Clock::now();
    running_ = true;
}

void Stopwatch::Stop() {
    if (!running_)
        return;
    accumulated_ += Clock::now() - startedAt_;
    running_ = false;
}

void Stopwatch::Reset() {
    accumulated_ = {};
    running_ = false;
}

Stopwatch::Clock::duration Stopwatch::elapsed() const {
    return running_ ? accumulated_ + (Clock::now() - startedAt_) : accumulated_;
}

void GameStopwatch::Begin(const std::string& key) {
    if (!stopwatches_)
        stopwatches_.emplace();
    Stopwatch* stopwatch = GetStopwatch(key);
    if (stopwatch)
        stopwatch->Reset();
    else
        stopwatch = &stopwatches_->emplace_back(key, Stopwatch{}).second;
    stopwatch->Start();
}

void GameStopwatch::End(const std::string& key, bool log) {
    Stopwatch* stopwatch = GetStopwatch(key);
    if (!stopwatch)
        return;
    stopwatch->Stop();
    if (log)
        TesselDebug::LogError(DumpInfo(key));
}

Stopwatch* GameStopwatch::GetStopwatch(std::string_view key) {
    if (!stopwatches_)
        return nullptr;
    auto found = std::find_if(stopwatches_->begin(), stopwatches_->end(),
                              [key](const Entry& entry) { return entry.first == key; });
    return found == stopwatches_->end() ? nullptr : &found->second;
}

std::string GameStopwatch::DumpInfo(std::string_view key) {
    if (!stopwatches_)
        return std::string(kNoRecords);
    const Stopwatch* stopwatch = GetStopwatch(key);
    if (!stopwatch)
        return "暂无[" + std::string(key) + "]计时器记录";
    return FormatElapsed(key, stopwatch->elapsed());
}

std::string GameStopwatch::DumpAllInfo() {
    if (!stopwatches_)
        return std::string(kNoRecords);
    std::string text = std::string(kAllHeader) + "\n";
    for (const auto& [key, stopwatch] : *stopwatches_)
        text += FormatElapsed(key, stopwatch.elapsed()) + "\n";
    text += std::string(kAllHeader) + "\n";
    return text;
}

void GameStopwatch::Clear() {
    if (stopwatches_)
        stopwatches_->clear();
}

void GameStopwatch::Reset() {
    stopwatches_.reset();
}

std::string GameStopwatch::FormatElapsed(std::string_view key, Stopwatch::Clock::duration elapsed) {
    using namespace std::chrono;
    const auto total = duration_cast<milliseconds>(elapsed).count();
    const long long hours = total / 3'600'000 % 24;
    const long long minutes = total / 60'000 % 60;
    const long long seconds = total / 1000 % 60;
    const long long hundredths = total % 1000 / 10;
    char digits[64];
    std::snprintf(digits, sizeof digits, "%02lld:%02lld:%02lld:%02lld", hours, minutes, seconds,
                  hundredths);
    return "[" + std::string(key) + "] 耗时:" + digits;
}

}  // namespace Tessel
