#pragma once
// An Ogg Vorbis file decoded as it is played: it keeps the compressed bytes and decodes
// the frames asked for, reading on from where the last read ended and seeking when asked
// for others (a loop's start, a new play position). For music, which would take many
// megabytes decoded whole. Frames past the end, or that the stream cannot give, read as
// silence. One thread at a time.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct stb_vorbis;

namespace engine {

class VorbisStream {
  public:
    // The stream in `bytes`, or nullptr with the reason in `error` (not a Vorbis stream, an
    // unsupported layout, or a length the file does not give).
    static std::unique_ptr<VorbisStream> Open(std::vector<std::uint8_t> bytes, std::string* error);
    ~VorbisStream();
    VorbisStream(const VorbisStream&) = delete;
    VorbisStream& operator=(const VorbisStream&) = delete;

    int channels() const { return channels_; }
    int frequency() const { return frequency_; }
    int frames() const { return frames_; }
    // Fills `out` (interleaved) with the frames from `first` on.
    void Read(int first, std::span<float> out);

  private:
    VorbisStream() = default;

    std::vector<std::uint8_t> bytes_;
    stb_vorbis* handle_ = nullptr;
    int channels_ = 0;
    int frequency_ = 0;
    int frames_ = 0;
    int position_ = 0;  // the frame the decoder gives next
};

}  // namespace engine
