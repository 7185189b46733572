#include "platform/audio/AudioMixer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "platform/audio/AudioSource.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Time.h"

namespace engine {

namespace {

AudioDevice* device = nullptr;
double mixedUntil = 0.0;  // device time up to which sound has been queued

// A clip's samples as the mixer reads them: straight from memory, or in blocks from a
// streamed clip (read on from block to block, so a stream decodes each frame once while
// it plays through).
class ClipReader {
  public:
    explicit ClipReader(const AudioClip& clip)
        : clip_(clip),
          channels_(clip.channels()),
          whole_(clip.streamed() ? nullptr : clip.data().data()) {}

    // Channel `channel` (the last one for channels the clip lacks) of frame `frame`, which
    // lies inside the clip.
    float At(int frame, int channel) {
        const int c = std::min(channel, channels_ - 1);
        if (whole_)
            return whole_[static_cast<std::size_t>(frame) * channels_ + c];
        if (blockStart_ < 0 || frame < blockStart_ || frame >= blockStart_ + kBlockFrames) {
            block_.resize(static_cast<std::size_t>(kBlockFrames) * channels_);
            clip_.ReadFrames(frame, block_);
            blockStart_ = frame;
        }
        return block_[static_cast<std::size_t>(frame - blockStart_) * channels_ + c];
    }

  private:
    static constexpr int kBlockFrames = 4096;
    const AudioClip& clip_;
    int channels_;
    const float* whole_;
    std::vector<float> block_;
    int blockStart_ = -1;
};

// The weights of the left and right side for a source at `volume` panned to `pan`
// (AudioSource::panStereo): equal-power, both sides whole at the centre.
std::array<float, 2> SideGains(float volume, float pan) {
    if (pan == 0.f)
        return {volume, volume};
    const double angle = (static_cast<double>(pan) + 1.0) * std::numbers::pi / 4.0;
    const double whole = std::numbers::sqrt2 * volume;
    return {static_cast<float>(whole * std::cos(angle)),
            static_cast<float>(whole * std::sin(angle))};
}

// Adds `clip` weighted by `gains` (left, right) from clip position `position` (seconds),
// `step` seconds per output frame, to `out`; positions past the end wrap when looping,
// else are silent.
void AddClip(const AudioClip& clip, double position, double step, bool loop,
             std::array<float, 2> gains, std::span<float> out) {
    const int channels = clip.channels();
    const int frames = clip.samples();
    const double length =
        frames > 0 && clip.frequency() > 0 ? static_cast<double>(frames) / clip.frequency() : 0.0;
    if (frames <= 0 || channels <= 0 || length <= 0.0)
        return;
    ClipReader reader(clip);
    auto sample = [&](int frame, int channel) {
        if (frame >= frames) {
            if (!loop)
                return 0.f;
            frame %= frames;
        }
        return reader.At(frame, channel);
    };
    for (std::size_t i = 0; i + 1 < out.size(); i += 2) {
        double at = position + static_cast<double>(i / 2) * step;
        if (at < 0.0)
            continue;
        if (at >= length) {
            if (!loop)
                break;
            at = std::fmod(at, length);
        }
        const double exact = at * clip.frequency();
        const int frame = std::min(static_cast<int>(exact), frames - 1);
        const float t = static_cast<float>(exact - frame);
        for (int side = 0; side < 2; ++side) {
            const float a = sample(frame, side), b = sample(frame + 1, side);
            out[i + static_cast<std::size_t>(side)] += (a + (b - a) * t) * gains[side];
        }
    }
}

}  // namespace

double AudioMixer::dspTime() {
    return device ? device->playedSeconds() : Time::unscaledTime();
}

void AudioMixer::Mix(double start, int frequency, std::span<float> out) {
    std::fill(out.begin(), out.end(), 0.f);
    if (frequency <= 0)
        return;
    for (const AudioSource* source : Engine::FindObjectsOfType<AudioSource>()) {
        const AudioClip* clip = source->clip();
        double position = 0.0;
        if (!clip || source->mute() || !source->ClipPositionAt(start, position))
            continue;
        AddClip(*clip, position, 1.0 / frequency, source->loop(),
                SideGains(source->volume(), source->panStereo()), out);
    }
    for (float& sample : out)
        sample = std::clamp(sample, -1.f, 1.f);
}

void AudioMixer::SetDevice(AudioDevice* newDevice) {
    device = newDevice;
    mixedUntil = device ? device->playedSeconds() : 0.0;
}

void AudioMixer::Feed(double ahead) {
    if (!device || device->frequency() <= 0)
        return;
    const double now = device->playedSeconds();
    mixedUntil = std::max(mixedUntil, now);  // after an underrun the device caught up
    const double until = now + std::clamp(ahead, 0.0, kMaxFeedSeconds);
    const int frequency = device->frequency();
    const auto frames = static_cast<std::size_t>(std::max(0.0, (until - mixedUntil) * frequency));
    if (frames == 0)
        return;
    std::vector<float> samples(frames * 2);
    Mix(mixedUntil, frequency, samples);
    device->Queue(samples);
    mixedUntil += static_cast<double>(frames) / frequency;
}

}  // namespace engine
