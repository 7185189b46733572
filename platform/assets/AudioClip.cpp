#include "platform/assets/AudioClip.h"

#include <algorithm>
#include <stdexcept>

#include "platform/assets/VorbisDecoder.h"
#include "platform/assets/WavDecoder.h"

namespace engine {

const AssetType& AudioClip::StaticType() {
    static const AssetType type{"AudioClip", &AssetType::Any()};
    return type;
}

AudioClip::AudioClip(std::string name, int channels, int frequency, std::vector<float> data)
    : Asset(std::move(name)), channels_(channels), frequency_(frequency), data_(std::move(data)) {}

AudioClip::AudioClip(std::string name, WavData wav)
    : AudioClip(std::move(name), wav.channels, wav.frequency, std::move(wav.samples)) {}

std::unique_ptr<AudioClip> AudioClip::Decode(std::string name, std::span<const std::uint8_t> bytes,
                                             std::string* error) {
    auto parsed = LooksLikeOgg(bytes) ? ParseVorbis(bytes) : ParseWav(bytes);
    if (!parsed.wav) {
        if (error)
            *error = parsed.error;
        return nullptr;
    }
    return std::make_unique<AudioClip>(std::move(name), std::move(*parsed.wav));
}

AudioClip* AudioClip::Create(std::string name, int frames, int channels, int frequency) {
    if (frames < 0 || channels <= 0 || frequency <= 0)
        throw std::invalid_argument("audio clip '" + name + "': bad length, channels or frequency");
    std::vector<float> silence(static_cast<std::size_t>(frames) * channels);
    return AssetStore::Adopt(std::unique_ptr<AudioClip>(
        new AudioClip(std::move(name), channels, frequency, std::move(silence))));
}

bool AudioClip::InRange(std::size_t count, int offsetFrames) const {
    if (offsetFrames < 0)
        return false;
    const std::size_t start = static_cast<std::size_t>(offsetFrames) * channels_;
    return start <= data_.size() && count <= data_.size() - start;
}

bool AudioClip::GetData(std::span<float> out, int offsetFrames) const {
    if (!InRange(out.size(), offsetFrames))
        return false;
    auto from = data_.begin() + static_cast<std::ptrdiff_t>(offsetFrames) * channels_;
    std::copy(from, from + static_cast<std::ptrdiff_t>(out.size()), out.begin());
    return true;
}

bool AudioClip::SetData(std::span<const float> in, int offsetFrames) {
    if (!InRange(in.size(), offsetFrames))
        return false;
    std::copy(in.begin(), in.end(),
              data_.begin() + static_cast<std::ptrdiff_t>(offsetFrames) * channels_);
    return true;
}

}  // namespace engine
