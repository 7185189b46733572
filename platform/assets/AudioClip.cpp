#include "platform/assets/AudioClip.h"

#include <algorithm>
#include <stdexcept>

#include "platform/assets/VorbisDecoder.h"
#include "platform/assets/VorbisStream.h"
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

ClipData DecodeClipData(std::span<const std::uint8_t> bytes) {
    ClipData data;
    if (LooksLikeOgg(bytes)) {
        std::string error;
        auto stream = VorbisStream::Open({bytes.begin(), bytes.end()}, &error);
        if (stream && stream->frames() > AudioClip::kStreamAfterSeconds * stream->frequency()) {
            data.stream = std::move(stream);
            return data;
        }
    }
    auto parsed = LooksLikeOgg(bytes) ? ParseVorbis(bytes) : ParseWav(bytes);
    if (parsed.wav)
        data.wav = std::make_shared<WavData>(std::move(*parsed.wav));
    else
        data.error = parsed.error;
    return data;
}

AudioClip::AudioClip(std::string name, const ClipData& data)
    : Asset(std::move(name)),
      channels_(data.stream ? data.stream->channels()
                : data.wav  ? data.wav->channels
                            : 0),
      frequency_(data.stream ? data.stream->frequency()
                 : data.wav  ? data.wav->frequency
                             : 0),
      data_(data.wav && !data.stream ? data.wav->samples : std::vector<float>{}),
      stream_(data.stream) {}

std::unique_ptr<AudioClip> AudioClip::Decode(std::string name, std::span<const std::uint8_t> bytes,
                                             std::string* error) {
    const ClipData data = DecodeClipData(bytes);
    if (!data.wav && !data.stream) {
        if (error)
            *error = data.error;
        return nullptr;
    }
    return std::make_unique<AudioClip>(std::move(name), data);
}

int AudioClip::samples() const {
    if (stream_)
        return stream_->frames();
    return channels_ ? static_cast<int>(data_.size()) / channels_ : 0;
}

void AudioClip::ReadFrames(int first, std::span<float> out) const {
    if (stream_) {
        stream_->Read(first, out);
        return;
    }
    std::fill(out.begin(), out.end(), 0.f);
    if (first < 0 || channels_ <= 0)
        return;
    const std::size_t start = static_cast<std::size_t>(first) * channels_;
    if (start >= data_.size())
        return;
    const std::size_t count = std::min(out.size(), data_.size() - start);
    std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(start), count, out.begin());
}

void AudioClip::ReplaceWith(AudioClip&& fresh) {
    channels_ = fresh.channels_;
    frequency_ = fresh.frequency_;
    data_ = std::move(fresh.data_);
    stream_ = std::move(fresh.stream_);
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
    const std::size_t total = static_cast<std::size_t>(samples()) * channels_;
    const std::size_t start = static_cast<std::size_t>(offsetFrames) * channels_;
    return start <= total && count <= total - start;
}

bool AudioClip::GetData(std::span<float> out, int offsetFrames) const {
    if (!InRange(out.size(), offsetFrames))
        return false;
    if (stream_) {
        stream_->Read(offsetFrames, out);
        return true;
    }
    auto from = data_.begin() + static_cast<std::ptrdiff_t>(offsetFrames) * channels_;
    std::copy(from, from + static_cast<std::ptrdiff_t>(out.size()), out.begin());
    return true;
}

bool AudioClip::SetData(std::span<const float> in, int offsetFrames) {
    if (stream_ || !InRange(in.size(), offsetFrames))  // a stream's samples are its file's
        return false;
    std::copy(in.begin(), in.end(),
              data_.begin() + static_cast<std::ptrdiff_t>(offsetFrames) * channels_);
    return true;
}

}  // namespace engine
