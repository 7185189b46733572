#pragma once
// The sound of `tessel run --window`: an SDL2 audio device that plays the mixer's
// stereo samples from a queue (no callback: SDL's audio thread only takes what the
// main thread queued). Its clock is the part of the queue it has played. Main thread
// only.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/audio/AudioMixer.h"

namespace engine::window {

class SdlAudioDevice final : public AudioDevice {
  public:
    // The default output device at `frequency` frames per second (SDL may pick another
    // rate: frequency() tells), or nullptr with the reason in `error`.
    static std::unique_ptr<SdlAudioDevice> Open(int frequency, std::string* error);
    ~SdlAudioDevice() override;
    SdlAudioDevice(const SdlAudioDevice&) = delete;
    SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;

    int frequency() const override { return frequency_; }
    double playedSeconds() const override;
    void Queue(std::span<const float> stereo) override;

  private:
    SdlAudioDevice(std::uint32_t device, int frequency) : device_(device), frequency_(frequency) {}

    std::uint32_t device_;
    int frequency_;
    std::uint64_t queuedBytes_ = 0;  // every byte ever queued
};

}  // namespace engine::window
