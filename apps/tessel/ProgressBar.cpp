/*
 * Draws a single progress line on stderr, only when that is a terminal, so redirected output gets
 * no control codes. Advance counts steps and limits redraws by time, and the destructor erases the
 * line if one was drawn.
 */
#include "apps/tessel/ProgressBar.h"

#include <unistd.h>

#include <cstdio>

namespace tessel_tool {
namespace {

constexpr auto kQuietPeriod = std::chrono::milliseconds(300);
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
constexpr std::size_t kBarWidth = 30;

}  // namespace

ProgressBar::ProgressBar(std::string label, std::size_t total)
    : label_(std::move(label)),
      total_(total),
      enabled_(::isatty(STDERR_FILENO) != 0),
      start_(Clock::now()),
      lastDraw_(start_) {}

ProgressBar::~ProgressBar() {
    if (drawn_) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    }
}

void ProgressBar::Advance(std::size_t steps) {
    done_ += steps;
    if (!enabled_) {
        return;
    }
    const auto now = Clock::now();
    // Jobs under 300 ms show no bar, and later redraws are at least 100 ms apart.
    if (now - start_ < kQuietPeriod || (drawn_ && now - lastDraw_ < kRedrawInterval)) {
        return;
    }
    lastDraw_ = now;
    Draw();
}

void ProgressBar::Draw() {
    // 5 of 20 steps fill 30 * 5 / 20 = 7 cells. done_ must not pass a nonzero total_, or the
    // unsigned subtraction below wraps.
    const std::size_t filled = total_ == 0 ? kBarWidth : kBarWidth * done_ / total_;
    const std::string bar = std::string(filled, '#') + std::string(kBarWidth - filled, '.');
    std::fprintf(stderr, "\r%s [%s] %zu/%zu", label_.c_str(), bar.c_str(), done_, total_);
    std::fflush(stderr);
    drawn_ = true;
}

}  // namespace tessel_tool
