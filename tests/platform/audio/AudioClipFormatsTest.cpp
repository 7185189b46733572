// Clips from WAV and Ogg Vorbis bytes, what the mixer makes of them (volume, loop), and
// Vorbis bytes that are not a stream this reads.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "platform/assets/AssetBundle.h"
#include "platform/assets/AudioClip.h"
#include "platform/assets/BundleWriter.h"
#include "platform/assets/VorbisDecoder.h"
#include "platform/audio/AudioMixer.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "tests/platform/audio/VorbisFixture.h"

namespace {

using ::testing::HasSubstr;

constexpr int kRate = 22050;

// One second of stereo: 441 Hz at 0.5 on the left, 882 Hz at 0.25 on the right.
std::vector<float> TwoTones() {
    std::vector<float> samples;
    for (int i = 0; i < kRate; ++i) {
        const double t = static_cast<double>(i) / kRate;
        samples.push_back(static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 441 * t)));
        samples.push_back(static_cast<float>(0.25 * std::sin(2 * std::numbers::pi * 882 * t)));
    }
    return samples;
}

// 16-bit PCM WAV bytes of the given samples.
std::vector<std::uint8_t> Wav16(const std::vector<std::int16_t>& samples, int channels,
                                int frequency) {
    std::vector<std::uint8_t> out;
    auto put = [&out](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    const auto dataSize = static_cast<std::uint32_t>(samples.size() * 2);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    put(36 + dataSize, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(16, 4), put(1, 2), put(static_cast<std::uint32_t>(channels), 2);
    put(static_cast<std::uint32_t>(frequency), 4);
    put(static_cast<std::uint32_t>(frequency * channels * 2), 4);
    put(static_cast<std::uint32_t>(channels * 2), 2), put(16, 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put(dataSize, 4);
    for (std::int16_t sample : samples)
        put(static_cast<std::uint16_t>(sample), 2);
    return out;
}

class AudioClipFormatsTest : public ::testing::Test {
  protected:
    void SetUp() override { engine::Engine::Get().Reset(); }
    void TearDown() override { engine::Engine::Get().Reset(); }

    // What the mixer makes of `clip` played from mixer time 0, from `start` on.
    static std::vector<float> MixOf(engine::AudioClip& clip, float volume, bool loop, double start,
                                    int frames, int frequency) {
        auto* source = engine::SceneObject::Create("speaker")->AddComponent<engine::AudioSource>();
        source->SetClip(&clip);
        source->SetVolume(volume);
        source->SetLoop(loop);
        source->Play();
        std::vector<float> out(static_cast<std::size_t>(frames) * 2);
        engine::AudioMixer::Mix(start, frequency, out);
        engine::Engine::DestroyImmediate(&source->sceneObject());
        return out;
    }
};

TEST_F(AudioClipFormatsTest, AVorbisClipDecodesToItsSound) {
    const std::vector<float> original = TwoTones();
    std::string error;
    auto clip =
        engine::AudioClip::Decode("tones", audiotest::EncodeVorbis(original, 2, kRate), &error);
    ASSERT_TRUE(clip) << error;
    EXPECT_EQ(clip->channels(), 2);
    EXPECT_EQ(clip->frequency(), kRate);
    ASSERT_EQ(clip->samples(), kRate);
    // Lossy, so compared by how close: the error's energy far below the signal's, per side.
    const std::vector<float>& decoded = clip->data();
    for (int side = 0; side < 2; ++side) {
        double signal = 0.0, noise = 0.0;
        for (std::size_t i = static_cast<std::size_t>(side); i < original.size(); i += 2) {
            signal += original[i] * original[i];
            noise += (decoded[i] - original[i]) * (decoded[i] - original[i]);
        }
        EXPECT_LT(noise, signal * 1e-3) << "side " << side;
    }
}

TEST_F(AudioClipFormatsTest, TheMixerPlaysVorbisAndWavClipsAtTheirVolumeAndLoop) {
    auto vorbis = engine::AudioClip::Decode("tones", audiotest::EncodeVorbis(TwoTones(), 2, kRate));
    ASSERT_TRUE(vorbis);
    const std::vector<float>& data = vorbis->data();
    // From 0.9 s for 0.2 s at the clip's rate: its last tenth, then (looping) its first.
    const std::vector<float> mixed = MixOf(*vorbis, 0.5f, true, 0.9, kRate / 5, kRate);
    const std::size_t split = static_cast<std::size_t>(kRate / 10) * 2;
    for (std::size_t i = 0; i < mixed.size(); ++i) {
        const std::size_t from = i < split ? data.size() - split + i : i - split;
        ASSERT_NEAR(mixed[i], 0.5f * data[from], 1e-4f) << i;
    }

    std::string error;
    auto wav = engine::AudioClip::Decode(
        "steps", Wav16({16384, -16384, 8192, 0, -32768, 32767}, 2, 4), &error);
    ASSERT_TRUE(wav) << error;
    EXPECT_THAT(
        MixOf(*wav, 1.f, false, 0.0, 4, 4),
        ::testing::Pointwise(::testing::FloatNear(1e-4f),
                             std::vector<float>{.5f, -.5f, .25f, 0.f, -1.f, 1.f, 0.f, 0.f}));
    // Three frames last 0.75 s: looping, 0.75 s is the start again.
    EXPECT_THAT(MixOf(*wav, .5f, true, 0.75, 2, 4),
                ::testing::Pointwise(::testing::FloatNear(1e-4f),
                                     std::vector<float>{.25f, -.25f, .125f, 0.f}));
}

// 25 s of a rising tone at 8000 Hz, mono: long enough to stream, different everywhere.
std::vector<float> Sweep() {
    std::vector<float> samples;
    for (int i = 0; i < 25 * 8000; ++i) {
        const double t = i / 8000.0;
        samples.push_back(
            static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * (200 + 10 * t) * t)));
    }
    return samples;
}

TEST_F(AudioClipFormatsTest, ALongVorbisClipStreamsTheSamplesItWouldDecode) {
    const std::vector<std::uint8_t> bytes = audiotest::EncodeVorbis(Sweep(), 1, 8000);
    const engine::WavParseResult whole = engine::ParseVorbis(bytes);
    ASSERT_TRUE(whole.wav) << whole.error;
    auto clip = engine::AudioClip::Decode("music", bytes);
    ASSERT_TRUE(clip);
    EXPECT_TRUE(clip->streamed());
    EXPECT_TRUE(clip->data().empty());
    EXPECT_EQ(clip->channels(), 1);
    EXPECT_EQ(clip->frequency(), 8000);
    ASSERT_EQ(clip->samples(), whole.wav->frameCount());
    // Reads on, forward past a gap, back, and over the end.
    const std::pair<int, int> reads[] = {
        {0, 4096}, {4096, 100}, {150000, 1000}, {1000, 500}, {clip->samples() - 10, 30}};
    for (const auto& [first, count] : reads) {
        std::vector<float> out(static_cast<std::size_t>(count), 9.f);
        clip->ReadFrames(first, out);
        for (int i = 0; i < count; ++i) {
            const int frame = first + i;
            const float expected =
                frame < clip->samples() ? whole.wav->samples[static_cast<std::size_t>(frame)] : 0.f;
            ASSERT_NEAR(out[static_cast<std::size_t>(i)], expected, 1e-4f) << frame;
        }
    }
    std::vector<float> some(8);
    EXPECT_TRUE(clip->GetData(some, 2000));
    EXPECT_NEAR(some[0], whole.wav->samples[2000], 1e-4f);
    EXPECT_FALSE(clip->SetData(some, 0));  // a stream's samples are its file's

    // Looping across its end through the mixer: the last tenth of a second, then the first.
    const std::vector<float> mixed = MixOf(*clip, 1.f, true, clip->length() - 0.1, 1600, 8000);
    for (std::size_t i = 0; i < 1600; ++i) {
        const std::size_t frame = i < 800 ? whole.wav->samples.size() - 800 + i : i - 800;
        ASSERT_NEAR(mixed[i * 2], whole.wav->samples[frame], 1e-3f) << i;
    }
    // A short clip is decoded whole.
    EXPECT_FALSE(engine::AudioClip::Decode("tones", audiotest::EncodeVorbis(TwoTones(), 2, kRate))
                     ->streamed());
}

TEST_F(AudioClipFormatsTest, ABundleHoldsVorbisClipsBesideWavOnes) {
    engine::BundleWriter writer;
    writer.Add("theme", "AudioClip", audiotest::EncodeVorbis(TwoTones(), 2, kRate));
    writer.Add("click", "AudioClip", Wav16({100, 200}, 1, 8000));
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("tessel-clips-" + std::to_string(::getpid()) + ".bundle"))
                                 .string();
    ASSERT_EQ(writer.WriteToFile(path), "");
    engine::AssetBundle* bundle = engine::AssetBundle::LoadFromFile(path);
    ASSERT_NE(bundle, nullptr);
    auto* theme = bundle->LoadAsset<engine::AudioClip>("theme");
    ASSERT_NE(theme, nullptr);
    EXPECT_EQ(theme->samples(), kRate);
    EXPECT_EQ(theme->channels(), 2);
    auto* click = bundle->LoadAsset<engine::AudioClip>("click");
    ASSERT_NE(click, nullptr);
    EXPECT_EQ(click->samples(), 2);
    bundle->Unload(true);
    std::filesystem::remove(path);
}

TEST_F(AudioClipFormatsTest, BytesThatAreNotAVorbisStreamAreRefused) {
    const std::vector<std::uint8_t> good = audiotest::EncodeVorbis(TwoTones(), 2, kRate);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* error;
    } cases[] = {
        {"the signature alone", {'O', 'g', 'g', 'S'}, "ogg vorbis: cannot read the stream"},
        {"zeros after it", {'O', 'g', 'g', 'S', 0, 0, 0, 0, 0, 0, 0, 0}, "cannot read"},
        {"the first page only", {good.begin(), good.begin() + 58}, "cannot read"},
        {"neither format", {'O', 'g', 'g'}, "wav:"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(engine::AudioClip::Decode("bad", c.bytes, &error)) << c.name;
        EXPECT_THAT(error, HasSubstr(c.error)) << c.name;
    }
    // Cut short anywhere, a stream decodes to what it holds or is refused, never more.
    for (std::size_t cut = 100; cut < good.size(); cut += good.size() / 7) {
        const engine::WavParseResult parsed = engine::ParseVorbis(std::span(good.data(), cut));
        EXPECT_LE(parsed.wav ? parsed.wav->frameCount() : 0, kRate) << cut;
    }
}

}  // namespace
