#pragma once
// A sound: interleaved float samples with a channel count and a sample rate.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/assets/Asset.h"

namespace engine {

struct WavData;

class AudioClip final : public Asset {
  public:
    static const AssetType& StaticType();
    const AssetType& type() const override { return StaticType(); }

    // Decodes a PCM WAV or an Ogg Vorbis file; nullptr (with the reason in `error`) when
    // it is neither.
    static std::unique_ptr<AudioClip> Decode(std::string name, std::span<const std::uint8_t> bytes,
                                             std::string* error = nullptr);
    // A new clip (owned by the AssetStore) of `frames` silent sample frames.
    static AudioClip* Create(std::string name, int frames, int channels, int frequency);
    AudioClip(std::string name, WavData wav);

    int channels() const { return channels_; }
    int frequency() const { return frequency_; }
    // Sample frames (one sample per channel each).
    int samples() const { return channels_ ? static_cast<int>(data_.size()) / channels_ : 0; }
    float length() const { return frequency_ ? static_cast<float>(samples()) / frequency_ : 0.f; }

    // Copies interleaved samples from frame `offsetFrames` into `out`; false when out of range.
    bool GetData(std::span<float> out, int offsetFrames) const;
    bool SetData(std::span<const float> in, int offsetFrames);
    // The interleaved samples, for the mixer.
    const std::vector<float>& data() const { return data_; }

  private:
    AudioClip(std::string name, int channels, int frequency, std::vector<float> data);
    bool InRange(std::size_t count, int offsetFrames) const;

    int channels_;
    int frequency_;
    std::vector<float> data_;
};

}  // namespace engine
