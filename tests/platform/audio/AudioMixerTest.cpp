// What the mixer makes of playing sources, sample by sample, and how it feeds a device
// whose clock then drives the sources.

#include "platform/audio/AudioMixer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "platform/audio/AudioSource.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"

namespace {

using engine::AudioMixer;
using engine::AudioSource;
using ::testing::FloatNear;
using ::testing::Pointwise;

// A clip of 8 frames at 8 Hz: mono 0.0, 0.1, ... 0.7, or stereo with the right side
// negated.
engine::AudioClip* Ramp(int channels = 1) {
    auto* clip = engine::AudioClip::Create("ramp", 8, channels, 8);
    std::vector<float> samples;
    for (int i = 0; i < 8; ++i)
        for (int c = 0; c < channels; ++c)
            samples.push_back((c == 0 ? 1.f : -1.f) * static_cast<float>(i) / 10.f);
    clip->SetData(samples, 0);
    return clip;
}

// Interleaved stereo from one value per frame for both sides.
std::vector<float> Both(std::initializer_list<float> frames) {
    std::vector<float> out;
    for (float value : frames)
        out.insert(out.end(), {value, value});
    return out;
}

class AudioMixerTest : public ::testing::Test {
  protected:
    void SetUp() override { engine::Engine::Get().Reset(); }
    void TearDown() override {
        AudioMixer::SetDevice(nullptr);
        engine::Engine::Get().Reset();
    }
    static AudioSource* Speaker(engine::AudioClip* clip) {
        auto* source = engine::SceneObject::Create("speaker")->AddComponent<AudioSource>();
        source->SetPlayOnAwake(false);
        source->SetClip(clip);
        return source;
    }
    static std::vector<float> Mix(double start, int frames, int frequency = 8) {
        std::vector<float> out(static_cast<std::size_t>(frames) * 2, 9.f);
        AudioMixer::Mix(start, frequency, out);
        return out;
    }
};

TEST_F(AudioMixerTest, SourcesSoundAsTheirStateSays) {
    struct Case {
        const char* name;
        bool loop;
        float volume;
        bool mute;
        bool pause;
        double start;  // mixer time of the first output frame; the source starts at 0
        std::vector<float> expected;
    } cases[] = {
        {"once", false, 1.f, false, false, 0.0,
         Both({0.f, .1f, .2f, .3f, .4f, .5f, .6f, .7f, 0.f, 0.f})},
        {"half volume", false, .5f, false, false, 0.5, Both({.2f, .25f, .3f, .35f, 0.f})},
        {"looping", true, 1.f, false, false, 0.75, Both({.6f, .7f, 0.f, .1f, .2f})},
        {"before it starts", false, 1.f, false, false, -0.25, Both({0.f, 0.f, 0.f, .1f})},
        {"muted", false, 1.f, true, false, 0.0, Both({0.f, 0.f, 0.f})},
        {"paused", false, 1.f, false, true, 0.0, Both({0.f, 0.f, 0.f})},
    };
    engine::AudioClip* clip = Ramp();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioSource* source = Speaker(clip);
        source->SetLoop(c.loop);
        source->SetVolume(c.volume);
        source->SetMute(c.mute);
        source->Play();
        if (c.pause)
            source->Pause();
        EXPECT_THAT(Mix(c.start, static_cast<int>(c.expected.size() / 2)),
                    Pointwise(FloatNear(1e-6f), c.expected));
        engine::Engine::DestroyImmediate(&source->sceneObject());
    }
}

TEST_F(AudioMixerTest, ClipsAreResampledSummedAndClipped) {
    AudioSource* stereo = Speaker(Ramp(2));
    stereo->Play();
    // 16 Hz out of an 8 Hz clip: every other frame lies halfway between two.
    EXPECT_THAT(Mix(0.0, 4, 16),
                Pointwise(FloatNear(1e-6f),
                          std::vector<float>{0.f, 0.f, .05f, -.05f, .1f, -.1f, .15f, -.15f}));
    AudioSource* second = Speaker(Ramp(2));
    second->Play();
    AudioSource* third = Speaker(Ramp(2));
    third->Play();
    // Three at 0.6: 1.8 clips to 1 (and -1 on the right).
    EXPECT_THAT(Mix(0.75, 1), Pointwise(FloatNear(1e-6f), std::vector<float>{1.f, -1.f}));
    EXPECT_THAT(Mix(0.25, 1), Pointwise(FloatNear(1e-6f), std::vector<float>{.6f, -.6f}));
}

// Equal-power panning: the squared side weights add up to 2 at every pan, the centre
// keeps both sides whole, and a stereo clip's sides are weighed alike.
TEST_F(AudioMixerTest, PanStereoWeighsTheSidesAtEqualPower) {
    const float r = std::sqrt(2.f);
    struct Case {
        const char* name;
        float pan;
        int channels;
        float left, right;  // weights of the clip's sides
    } cases[] = {
        {"centre", 0.f, 1, 1.f, 1.f},
        {"hard left", -1.f, 1, r, 0.f},
        {"hard right", 1.f, 1, 0.f, r},
        {"half right", .5f, 1, r * std::cos(3.f * std::numbers::pi_v<float> / 8.f),
         r * std::sin(3.f * std::numbers::pi_v<float> / 8.f)},
        {"past the end: clamped to hard left", -3.f, 1, r, 0.f},
        {"a stereo clip, half left", -.5f, 2, r * std::cos(std::numbers::pi_v<float> / 8.f),
         r * std::sin(std::numbers::pi_v<float> / 8.f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioSource* source = Speaker(Ramp(c.channels));
        source->SetVolume(.5f);
        source->SetPanStereo(c.pan);
        source->Play();
        const float sign = c.channels == 2 ? -1.f : 1.f;  // the ramp's right side is negated
        EXPECT_THAT(
            Mix(0.25, 2),
            Pointwise(FloatNear(1e-6f), std::vector<float>{.1f * c.left, sign * .1f * c.right,
                                                           .15f * c.left, sign * .15f * c.right}));
        EXPECT_NEAR(c.left * c.left + c.right * c.right, 2.f, 1e-5f);
        engine::Engine::DestroyImmediate(&source->sceneObject());
    }
}

// A device that keeps what it is given and plays as far as the test says.
class RecordingDevice final : public engine::AudioDevice {
  public:
    int frequency() const override { return 8; }
    double playedSeconds() const override { return played; }
    void Queue(std::span<const float> stereo) override {
        queued.insert(queued.end(), stereo.begin(), stereo.end());
    }
    double played = 0.0;
    std::vector<float> queued;
};

TEST_F(AudioMixerTest, TheDeviceIsFedAheadAndItsClockDrivesTheSources) {
    RecordingDevice device;
    AudioMixer::SetDevice(&device);
    AudioSource* source = Speaker(Ramp());
    source->Play();
    AudioMixer::Feed(0.5);
    EXPECT_THAT(device.queued, Pointwise(FloatNear(1e-6f), Both({0.f, .1f, .2f, .3f})));
    engine::Engine::Get().Tick(5.f);  // the engine's clock plays no part
    EXPECT_FLOAT_EQ(source->time(), 0.f);
    device.played = 0.25;
    EXPECT_FLOAT_EQ(source->time(), 0.25f);
    AudioMixer::Feed(0.5);  // up to 0.75: two frames more
    EXPECT_THAT(device.queued, Pointwise(FloatNear(1e-6f), Both({0.f, .1f, .2f, .3f, .4f, .5f})));
    device.queued.clear();
    device.played = 0.5;  // an underrun: what was queued is gone; feeding goes on from now
    device.played = 0.875;
    AudioMixer::Feed(10.0);  // bounded to a second ahead; the clip's rest, then silence
    ASSERT_EQ(device.queued.size(), 16u);
    EXPECT_FLOAT_EQ(device.queued[0], .7f);
    EXPECT_FLOAT_EQ(device.queued[2], 0.f);
    AudioMixer::SetDevice(nullptr);
    EXPECT_DOUBLE_EQ(AudioMixer::dspTime(), engine::Time::unscaledTime());
}

}  // namespace
