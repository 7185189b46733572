#pragma once
// The frame steps of `tessel run`: work done around each frame of the run loop. The
// screenshot step writes the rendered frame to PNG files after chosen frames; the window
// step (RunWindow.h) shows it. Both draw through one FrameCapture, which renders the UI
// in the engine's render hook on the frames someone wants.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/assets/ImageCodec.h"
#include "platform/render/UiRenderer.h"

namespace tessel_tool {

struct FrameSize {
    int width = 0;
    int height = 0;
};

// "WxH" with both sides from 1 to 8192; throws std::runtime_error otherwise.
FrameSize ParseFrameSize(const std::string& text);

// Renders the UI into a frame buffer in the engine's render hook, on the frames that
// were asked for. Its size is the fixed one given, else the reference resolution of the
// first canvas drawn, else the screen's; the screen takes that size, so layout and hit
// testing agree with the picture.
class FrameCapture {
  public:
    explicit FrameCapture(std::optional<FrameSize> size);
    ~FrameCapture();
    FrameCapture(const FrameCapture&) = delete;
    FrameCapture& operator=(const FrameCapture&) = delete;

    // Renders during the coming frame.
    void Want() { wanted_ = true; }
    // Renders the scene as it stands now, outside a frame.
    void RenderNow();
    // The last frame rendered (empty before the first).
    const engine::RgbaImage& frame() const { return frame_; }
    // The size the next frame will have.
    FrameSize NextSize() const;

  private:
    void Render();

    std::optional<FrameSize> size_;
    engine::render::UiRenderer renderer_;
    engine::RgbaImage frame_;
    bool wanted_ = false;
};

class FrameStep {
  public:
    virtual ~FrameStep() = default;
    // Before frame `frame` (counted from 1) runs.
    virtual void BeforeFrame(long /*frame*/) {}
    // After it ran; false ends the run. A failure ends the run too, and is reported by
    // Finish, once the game has been shut down.
    virtual bool AfterFrame(long frame) = 0;
    // The run ended after `lastFrame`, the game still up (before it is shut down).
    virtual void AtEnd(long /*lastFrame*/) {}
    // The run ended after `lastFrame`; throws when the step failed or left work undone.
    virtual void Finish(long /*lastFrame*/) {}
};

// The steps of one run, with the capture they share (made by the first step that asks).
struct FrameSteps {
    // `size`: "WxH" for a fixed frame size, or empty.
    explicit FrameSteps(const std::string& size);

    std::optional<FrameSize> size;
    std::unique_ptr<FrameCapture> capture;
    std::vector<std::unique_ptr<FrameStep>> steps;

    FrameCapture& Capture();
    void BeforeFrame(long frame);
    bool AfterFrame(long frame);  // false when a step ends the run
    void AtEnd();
    void Finish();

    long lastFrame = 0;
};

struct ScreenshotOptions {
    std::string out;              // OUT.png; empty: no screenshots
    std::vector<std::string> at;  // frames (from 1) after which to write, or "end"
};

// Adds the screenshot step when `options.out` is set (the frame count stands in for a
// missing --at). "end" is the run's last frame, whether the game quits or the frame
// limit ends the run: the scene as it stands after it. With several shots, OUT.png
// becomes OUT-<frame>.png for each (OUT-end.png for "end"). The run ends once the last
// numbered screenshot is written unless `keepRunning` or "end" is asked for. Throws on
// bad options.
void AddScreenshotStep(const ScreenshotOptions& options, long frames, bool keepRunning,
                       FrameSteps& steps);

}  // namespace tessel_tool
