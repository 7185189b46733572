#include "apps/tessel/RunScreenshot.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string_view>

#include "platform/engine/Engine.h"
#include "platform/render/Rasterizer.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Screen.h"

namespace tessel_tool {

namespace {

namespace fs = std::filesystem;

void WritePng(const fs::path& path, const engine::RgbaImage& image) {
    const std::vector<std::uint8_t> png = engine::EncodePng(image);
    if (png.empty())
        throw std::runtime_error("cannot encode the screenshot " + path.string());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    if (!out)
        throw std::runtime_error("cannot write the screenshot " + path.string());
}

// OUT.png for a single shot, OUT-<which>.png for each of several.
fs::path ShotPath(const fs::path& out, const std::string& which, bool several) {
    if (!several)
        return out;
    fs::path path = out;
    path.replace_filename(out.stem().string() + "-" + which + out.extension().string());
    return path;
}

// A frame number of --at: digits only, at most 12 of them.
long FrameNumber(const std::string& text) {
    if (text.empty() || text.size() > 12 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        throw std::runtime_error("--at takes frame numbers or \"end\": " + text);
    return std::stol(text);
}

class ScreenshotStep final : public FrameStep {
  public:
    ScreenshotStep(fs::path out, std::vector<long> at, bool atEnd, bool keepRunning,
                   FrameCapture& capture)
        : out_(std::move(out)),
          at_(std::move(at)),
          atEnd_(atEnd),
          several_(at_.size() + (atEnd ? 1 : 0) > 1),
          keepRunning_(keepRunning || atEnd),
          capture_(capture) {}

    void BeforeFrame(long frame) override {
        if (next_ < at_.size() && at_[next_] == frame)
            capture_.Want();
    }
    bool AfterFrame(long frame) override {
        if (next_ < at_.size() && at_[next_] == frame) {
            if (!Write(ShotPath(out_, std::to_string(frame), several_), frame, ""))
                return false;
            ++next_;
        }
        return keepRunning_ || next_ < at_.size();
    }
    void AtEnd(long lastFrame) override {
        if (!atEnd_ || !failure_.empty() || lastFrame < 1)
            return;
        capture_.RenderNow();
        wroteEnd_ = Write(ShotPath(out_, "end", several_), lastFrame, " (the last)");
    }
    void Finish(long lastFrame) override {
        if (!failure_.empty())
            throw std::runtime_error(failure_);
        if (atEnd_ && !wroteEnd_)
            throw std::runtime_error("the run ended before its first frame, with no screenshot");
        if (next_ < at_.size())
            throw std::runtime_error("the run ended after frame " + std::to_string(lastFrame) +
                                     ", before the screenshot after frame " +
                                     std::to_string(at_[next_]));
    }

  private:
    bool Write(const fs::path& path, long frame, const char* note) {
        try {
            WritePng(path, capture_.frame());
        } catch (const std::exception& error) {
            failure_ = error.what();
            return false;
        }
        std::cout << "screenshot " << path.string() << " after frame " << frame << note << '\n';
        return true;
    }

    fs::path out_;
    std::vector<long> at_;
    bool atEnd_;
    bool several_;
    bool keepRunning_;
    bool wroteEnd_ = false;
    FrameCapture& capture_;
    std::size_t next_ = 0;
    std::string failure_;
};

}  // namespace

FrameSize ParseFrameSize(const std::string& text) {
    // Digits, "x", digits; each side at most five digits before its range is checked.
    auto side = [](std::string_view digits) {
        if (digits.empty() || digits.size() > 5 ||
            digits.find_first_not_of("0123456789") != std::string_view::npos)
            return 0;
        return std::stoi(std::string(digits));
    };
    const std::size_t cross = text.find('x');
    if (cross != std::string::npos) {
        const std::string_view view(text);
        const FrameSize size{side(view.substr(0, cross)), side(view.substr(cross + 1))};
        if (size.width >= 1 && size.height >= 1 && size.width <= engine::kMaxImageDimension &&
            size.height <= engine::kMaxImageDimension)
            return size;
    }
    throw std::runtime_error("--size must be WIDTHxHEIGHT, each from 1 to " +
                             std::to_string(engine::kMaxImageDimension) + ": " + text);
}

FrameCapture::FrameCapture(std::optional<FrameSize> size) : size_(size) {
    renderer_.SetThreads(engine::render::UiRenderer::MachineThreads());
    if (size_)
        engine::ui::Screen::SetSize(
            {static_cast<float>(size_->width), static_cast<float>(size_->height)});
    engine::Engine::Get().SetRenderHook([this] { Render(); });
}

FrameCapture::~FrameCapture() {
    engine::Engine::Get().SetRenderHook(nullptr);
}

FrameSize FrameCapture::NextSize() const {
    if (size_)
        return *size_;
    std::vector<engine::ui::Canvas*> canvases =
        engine::Engine::FindObjectsOfType<engine::ui::Canvas>();
    std::erase_if(canvases, [](const engine::ui::Canvas* c) { return !c->enabled(); });
    const engine::Vector2 screen = engine::ui::Screen::size();
    engine::Vector2 size = screen;
    if (!canvases.empty()) {
        const auto lowest = std::min_element(
            canvases.begin(), canvases.end(),
            [](const auto* a, const auto* b) { return a->sortingOrder() < b->sortingOrder(); });
        size = (*lowest)->referenceResolution();
    }
    return {std::clamp(static_cast<int>(size.x), 1, engine::kMaxImageDimension),
            std::clamp(static_cast<int>(size.y), 1, engine::kMaxImageDimension)};
}

void FrameCapture::Render() {
    if (!wanted_)
        return;
    wanted_ = false;
    RenderNow();
}

void FrameCapture::RenderNow() {
    const FrameSize size = NextSize();
    engine::ui::Screen::SetSize({static_cast<float>(size.width), static_cast<float>(size.height)});
    if (frame_.width != size.width || frame_.height != size.height)
        frame_ = engine::render::MakeFrame(size.width, size.height, {});
    renderer_.RenderFrame(frame_);
}

FrameSteps::FrameSteps(const std::string& frameSize) {
    if (!frameSize.empty())
        size = ParseFrameSize(frameSize);
}

FrameCapture& FrameSteps::Capture() {
    if (!capture)
        capture = std::make_unique<FrameCapture>(size);
    return *capture;
}

void FrameSteps::BeforeFrame(long frame) {
    for (const auto& step : steps)
        step->BeforeFrame(frame);
}

bool FrameSteps::AfterFrame(long frame) {
    lastFrame = frame;
    bool keepGoing = true;
    for (const auto& step : steps)
        keepGoing = step->AfterFrame(frame) && keepGoing;
    return keepGoing;
}

void FrameSteps::AtEnd() {
    for (const auto& step : steps)
        step->AtEnd(lastFrame);
}

void FrameSteps::Finish() {
    for (const auto& step : steps)
        step->Finish(lastFrame);
}

void AddScreenshotStep(const ScreenshotOptions& options, long frames, bool keepRunning,
                       FrameSteps& steps) {
    if (options.out.empty()) {
        if (!options.at.empty())
            throw std::runtime_error("--at needs --screenshot");
        return;
    }
    std::vector<long> at;
    bool atEnd = false;
    for (const std::string& which : options.at) {
        if (which == "end")
            atEnd = true;
        else
            at.push_back(FrameNumber(which));
    }
    if (options.at.empty() && frames > 0)
        at.push_back(frames);
    if (at.empty() && !atEnd)
        throw std::runtime_error("--screenshot needs --at or --frames");
    std::sort(at.begin(), at.end());
    at.erase(std::unique(at.begin(), at.end()), at.end());
    if (!at.empty() && at.front() < 1)
        throw std::runtime_error("--at counts frames from 1");
    if (frames > 0 && !at.empty() && at.back() > frames)
        throw std::runtime_error("--at " + std::to_string(at.back()) + " is past --frames " +
                                 std::to_string(frames));
    steps.steps.push_back(std::make_unique<ScreenshotStep>(options.out, std::move(at), atEnd,
                                                           keepRunning, steps.Capture()));
}

}  // namespace tessel_tool
