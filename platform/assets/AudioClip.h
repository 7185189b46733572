#pragma once
// A sound: interleaved float samples with a channel count and a sample rate. Long Ogg
// Vorbis clips (music, over kStreamAfterSeconds) are streamed: kept compressed and
// decoded as they are read.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/assets/Asset.h"

namespace engine {

struct WavData;
class VorbisStream;

// What a clip's file decodes to: samples, or a stream for a long Vorbis clip.
struct ClipData {
    std::shared_ptr<WavData> wav;
    std::shared_ptr<VorbisStream> stream;
    std::string error;  // when both are empty
};
// Decodes a WAV or an Ogg Vorbis file (told apart by the first bytes).
ClipData DecodeClipData(std::span<const std::uint8_t> bytes);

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
    // From decoded data (which must hold samples or a stream).
    AudioClip(std::string name, const ClipData& data);
    static constexpr double kStreamAfterSeconds = 20.0;

    int channels() const { return channels_; }
    int frequency() const { return frequency_; }
    // Sample frames (one sample per channel each).
    int samples() const;
    float length() const { return frequency_ ? static_cast<float>(samples()) / frequency_ : 0.f; }

    // Copies interleaved samples from frame `offsetFrames` into `out`; false when out of range.
    bool GetData(std::span<float> out, int offsetFrames) const;
    bool SetData(std::span<const float> in, int offsetFrames);
    // The interleaved samples, for the mixer (empty for a streamed clip: use ReadFrames).
    const std::vector<float>& data() const { return data_; }
    bool streamed() const { return stream_ != nullptr; }
    // Fills `out` (interleaved) with the frames from `first` on; frames past the end are
    // silence. A streamed clip decodes them (main thread only).
    void ReadFrames(int first, std::span<float> out) const;

    // Takes the channels, frequency and samples (or stream) of `fresh` (the same clip
    // decoded from a changed file). Sources that play it hear the new sound at once, at
    // their position in seconds (AudioSource::RestartSourcesOf starts them over).
    void ReplaceWith(AudioClip&& fresh);

  private:
    AudioClip(std::string name, int channels, int frequency, std::vector<float> data);
    bool InRange(std::size_t count, int offsetFrames) const;

    int channels_;
    int frequency_;
    std::vector<float> data_;
    std::shared_ptr<VorbisStream> stream_;
};

}  // namespace engine
