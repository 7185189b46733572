#pragma once
// A progress bar on stderr for work that takes more than a moment. It draws only when
// stderr is a terminal and only after the work has run for a while; it clears itself
// when done, so pipes and quick runs see nothing of it.

#include <chrono>
#include <cstddef>
#include <string>

namespace tessel_tool {

class ProgressBar {
  public:
    ProgressBar(std::string label, std::size_t total);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void Advance(std::size_t steps = 1);

  private:
    using Clock = std::chrono::steady_clock;
    void Draw();

    std::string label_;
    std::size_t total_;
    std::size_t done_ = 0;
    bool enabled_;
    bool drawn_ = false;
    Clock::time_point start_;
    Clock::time_point lastDraw_;
};

}  // namespace tessel_tool
