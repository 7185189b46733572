#include "apps/tessel/RunWindow.h"

#include <iostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#ifdef TESSEL_HAS_WINDOW
#include "platform/audio/AudioMixer.h"
#include "platform/window/PreviewWindow.h"
#include "platform/window/SdlAudioDevice.h"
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
    WindowStep(std::unique_ptr<engine::window::PreviewWindow> window,
               std::unique_ptr<engine::window::SdlAudioDevice> sound, FrameCapture& capture)
        : window_(std::move(window)), sound_(std::move(sound)), capture_(capture) {
        if (sound_) {
            engine::AudioMixer::SetDevice(sound_.get());
            engine::AudioMixer::Feed(kSoundAhead);
        }
    }
    ~WindowStep() override {
        if (sound_)
            engine::AudioMixer::SetDevice(nullptr);
    }
    WindowStep(const WindowStep&) = delete;
    WindowStep& operator=(const WindowStep&) = delete;

    void BeforeFrame(long) override {
        input_.clear();
        open_ = window_->Poll(input_) && open_;
        for (const engine::window::UiInput& input : input_)
            engine::window::FeedUiInput(input);
        capture_.Want();
    }
    bool AfterFrame(long) override {
        window_->Present(capture_.frame());
        engine::AudioMixer::Feed(kSoundAhead);
        return open_;
    }

  private:
    // How far ahead of the device the mixer queues: a few frames' worth, so a slow frame
    // does not run the device dry.
    static constexpr double kSoundAhead = 0.1;

    std::unique_ptr<engine::window::PreviewWindow> window_;
    std::unique_ptr<engine::window::SdlAudioDevice> sound_;
    FrameCapture& capture_;
    std::vector<engine::window::UiInput> input_;
    bool open_ = true;
};
#endif

}  // namespace

void AddWindowStep(bool window, bool fast, FrameSteps& steps) {
    if (!window)
        return;
#ifdef TESSEL_HAS_WINDOW
    FrameCapture& capture = steps.Capture();
    const FrameSize size = capture.NextSize();
    std::string error;
    auto preview = engine::window::PreviewWindow::Open("Tessel", size.width, size.height, &error);
    if (!preview)
        NoWindow(error);
    std::unique_ptr<engine::window::SdlAudioDevice> sound;
    if (!fast) {
        sound = engine::window::SdlAudioDevice::Open(44100, &error);
        if (!sound)
            std::cerr << "tessel: no sound: " << error << '\n';
    }
    steps.steps.push_back(
        std::make_unique<WindowStep>(std::move(preview), std::move(sound), capture));
#else
    (void)fast;
    (void)steps;
    NoWindow("this build has no window (configure with TESSEL_WINDOW=ON and SDL2)");
#endif
}

}  // namespace tessel_tool
