/*
 * Checks WAV parsing against files assembled byte by byte in memory. Small helpers append
 * little-endian numbers, wrap bodies into chunks and join the chunks into a RIFF file, so a test
 * can vary one detail at a time. Good files are compared by format fields and by exact samples;
 * bad ones must give no result and a message naming the problem.
 */
#include "platform/assets/WavDecoder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends the lowest byte first, so 44100 (0xAC44) in four bytes becomes 44 AC 00 00.
void Put(Bytes& b, std::uint32_t v, int size) {
    for (int i = 0; i < size; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void PutChunk(Bytes& b, const char* id, const Bytes& body) {
    b.insert(b.end(), id, id + 4);
    Put(b, static_cast<std::uint32_t>(body.size()), 4);
    b.insert(b.end(), body.begin(), body.end());
    // RIFF chunks start at even offsets. The padding byte is not counted in the size written
    // above, so a reader has to skip it by itself.
    if (body.size() % 2)
        b.push_back(0);
}

Bytes FormatBody(int tag, int channels, int rate, int bits, int blockAlign = -1) {
    // A negative value means "derive it": 2 channels x 16 bits / 8 = 4 bytes per frame. Passing a
    // value allows an inconsistent header.
    if (blockAlign < 0)
        blockAlign = channels * bits / 8;
    Bytes fmt;
    Put(fmt, tag, 2);
    Put(fmt, channels, 2);
    Put(fmt, rate, 4);
    Put(fmt, rate * blockAlign, 4);
    Put(fmt, blockAlign, 2);
    Put(fmt, bits, 2);
    return fmt;
}

Bytes Wav(const Bytes& fmt, const Bytes& data, bool extraChunkFirst = false) {
    Bytes body = {'W', 'A', 'V', 'E'};
    if (extraChunkFirst)
        PutChunk(body, "LIST", {'x', 'y', 'z'});  // odd size: padded
    PutChunk(body, "fmt ", fmt);
    PutChunk(body, "data", data);
    Bytes file = {'R', 'I', 'F', 'F'};
    // The RIFF size counts everything after itself, starting with the "WAVE" mark.
    Put(file, static_cast<std::uint32_t>(body.size()), 4);
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

struct GoodCase {
    const char* label;
    Bytes file;
    int channels, frequency, bits, frames;
    std::vector<float> samples;
};

TEST(WavDecoder, DecodesPcmLayouts) {
    // 8-bit samples are unsigned with silence at 128, so 0 gives -1 and 255 gives 127/128. 16-bit
    // samples are signed and little-endian: 00 80 is -32768, giving -1, and 00 40 is 16384, giving
    // 0.5. In the last case three bytes hold one stereo frame of two bytes, and the leftover byte
    // is dropped.
    const GoodCase cases[] = {
        {"mono 8-bit",
         Wav(FormatBody(1, 1, 8000, 8), {0, 128, 255}),
         1,
         8000,
         8,
         3,
         {-1.0f, 0.0f, 127 / 128.0f}},
        {"stereo 16-bit",
         Wav(FormatBody(1, 2, 44100, 16), {0x00, 0x80, 0xFF, 0x7F, 0, 0, 0x00, 0x40}),
         2,
         44100,
         16,
         2,
         {-1.0f, 32767 / 32768.0f, 0.0f, 0.5f}},
        {"extra chunk and partial last frame",
         Wav(FormatBody(1, 2, 22050, 8), {128, 0, 255}, true),
         2,
         22050,
         8,
         1,
         {0.0f, -1.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto result = engine::ParseWav(c.file);
        ASSERT_TRUE(result.wav) << result.error;
        EXPECT_EQ(result.wav->channels, c.channels);
        EXPECT_EQ(result.wav->frequency, c.frequency);
        EXPECT_EQ(result.wav->bitsPerSample, c.bits);
        EXPECT_EQ(result.wav->frameCount(), c.frames);
        // Exact float comparison works because the divisors 128 and 32768 are powers of two.
        EXPECT_EQ(result.wav->samples, c.samples);
    }
}

TEST(WavDecoder, RejectsBadFiles) {
    const Bytes good = Wav(FormatBody(1, 1, 8000, 16), {1, 2, 3, 4});
    Bytes dataTooLong = good;
    // The 12-byte RIFF header, 8 bytes of chunk header and 16 bytes of format put "data" at 36 and
    // its size at 40. Only 4 bytes follow.
    dataTooLong[40] = 200;  // data chunk size (at 40) larger than what follows
    // The RIFF size stays 0 in the hand-made files, yet the expected messages are about chunks, so
    // the parser must get past that field.
    Bytes onlyFormat = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    PutChunk(onlyFormat, "fmt ", FormatBody(1, 1, 8000, 16));
    Bytes dataFirst = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    PutChunk(dataFirst, "data", {1, 2});
    // In the block alignment case, two 16-bit channels need 4 bytes per frame but the header says
    // 3. The short format body has 4 bytes instead of 16.
    const struct {
        const char* label;
        Bytes file;
        const char* error;
    } cases[] = {
        {"empty", {}, "not a RIFF file"},
        {"not wave", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '}, "not a WAVE file"},
        {"float samples", Wav(FormatBody(3, 1, 8000, 32), {}), "unsupported format tag 3"},
        {"24-bit", Wav(FormatBody(1, 1, 8000, 24), {}), "unsupported sample size 24"},
        {"no channels", Wav(FormatBody(1, 0, 8000, 16), {}), "no channels"},
        {"bad block align", Wav(FormatBody(1, 2, 8000, 16, 3), {}), "block alignment 3"},
        {"short format", Wav({1, 0, 1, 0}, {}), "format chunk too short"},
        {"chunk past end", dataTooLong, "runs past the end"},
        {"no data", onlyFormat, "no data chunk"},
        {"data before format", dataFirst, "data chunk before the format chunk"},
        {"no format", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, "no format chunk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto result = engine::ParseWav(c.file);
        EXPECT_FALSE(result.wav);
        EXPECT_NE(result.error.find(c.error), std::string::npos) << result.error;
    }
}

}  // namespace
