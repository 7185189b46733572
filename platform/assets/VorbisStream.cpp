#include "platform/assets/VorbisStream.h"

#include <algorithm>
#include <climits>

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include "platform/assets/VorbisDecoder.h"

namespace engine {

std::unique_ptr<VorbisStream> VorbisStream::Open(std::vector<std::uint8_t> bytes,
                                                 std::string* error) {
    auto fail = [error](const std::string& what) {
        if (error)
            *error = "ogg vorbis: " + what;
        return nullptr;
    };
    if (!LooksLikeOgg(bytes))
        return fail("not an Ogg stream");
    if (bytes.size() > static_cast<std::size_t>(INT_MAX))
        return fail("file too large");
    std::unique_ptr<VorbisStream> stream(new VorbisStream());
    stream->bytes_ = std::move(bytes);
    int code = 0;
    stream->handle_ = stb_vorbis_open_memory(
        stream->bytes_.data(), static_cast<int>(stream->bytes_.size()), &code, nullptr);
    if (!stream->handle_)
        return fail("cannot read the stream (error " + std::to_string(code) + ")");
    const stb_vorbis_info info = stb_vorbis_get_info(stream->handle_);
    const unsigned length = stb_vorbis_stream_length_in_samples(stream->handle_);
    if (info.channels < 1 || info.channels > 8 || info.sample_rate < 1 ||
        info.sample_rate > 384000 || length == 0 || length > static_cast<unsigned>(INT_MAX))
        return fail("unsupported layout or unknown length");
    stream->channels_ = info.channels;
    stream->frequency_ = static_cast<int>(info.sample_rate);
    stream->frames_ = static_cast<int>(length);
    return stream;
}

VorbisStream::~VorbisStream() {
    if (handle_)
        stb_vorbis_close(handle_);
}

void VorbisStream::Read(int first, std::span<float> out) {
    std::fill(out.begin(), out.end(), 0.f);
    if (first < 0 || first >= frames_ || out.empty())
        return;
    if (first != position_) {
        if (stb_vorbis_seek(handle_, static_cast<unsigned>(first)) == 0)
            return;  // a damaged stream: silence
        position_ = first;
    }
    std::size_t filled = 0;
    const std::size_t wanted = std::min(out.size(), static_cast<std::size_t>(frames_ - first) *
                                                        static_cast<std::size_t>(channels_));
    while (filled < wanted) {
        const int frames = stb_vorbis_get_samples_float_interleaved(
            handle_, channels_, out.data() + filled,
            static_cast<int>(std::min<std::size_t>(wanted - filled, INT_MAX)));
        if (frames <= 0)
            break;
        filled += static_cast<std::size_t>(frames) * channels_;
        position_ += frames;
    }
}

}  // namespace engine
