#include "apps/tessel/RunWindow.h"

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#ifdef TESSEL_HAS_WINDOW
#include "platform/window/PreviewWindow.h"
#include "platform/window/UiInput.h"
#endif

namespace tessel_tool {

namespace {

// Reported by main as one line "tessel: cannot show the window: ...", exit status 2.
[[noreturn]] void NoWindow(const std::string& reason) {
    throw CLI::ParseError("cannot show the window: " + reason, 2);
}

#ifdef TESSEL_HAS_WINDOW
class WindowStep final : public FrameStep {
  public:
    WindowStep(std::unique_ptr<engine::window::PreviewWindow> window, FrameCapture& capture)
        : window_(std::move(window)), capture_(capture) {}

    void BeforeFrame(long) override {
        input_.clear();
        open_ = window_->Poll(input_) && open_;
        for (const engine::window::UiInput& input : input_)
            engine::window::FeedUiInput(input);
        capture_.Want();
    }
    bool AfterFrame(long) override {
        window_->Present(capture_.frame());
        return open_;
    }

  private:
    std::unique_ptr<engine::window::PreviewWindow> window_;
    FrameCapture& capture_;
    std::vector<engine::window::UiInput> input_;
    bool open_ = true;
};
#endif

}  // namespace

void AddWindowStep(bool window, FrameSteps& steps) {
    if (!window)
        return;
#ifdef TESSEL_HAS_WINDOW
    FrameCapture& capture = steps.Capture();
    const FrameSize size = capture.NextSize();
    std::string error;
    auto preview = engine::window::PreviewWindow::Open("Tessel", size.width, size.height, &error);
    if (!preview)
        NoWindow(error);
    steps.steps.push_back(std::make_unique<WindowStep>(std::move(preview), capture));
#else
    (void)steps;
    NoWindow("this build has no window (configure with TESSEL_WINDOW=ON and SDL2)");
#endif
}

}  // namespace tessel_tool
