#include "platform/audio/AudioSource.h"

#include <gtest/gtest.h>

#include "platform/assets/Prefab.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"

namespace {

using engine::AudioSource;

// Frames of 0.1 s against a one-second clip at 1000 Hz.
class AudioSourceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Engine::Get().Reset();
        clip_ = engine::AudioClip::Create("beep", 1000, 1, 1000);
        source_ = engine::SceneObject::Create("speaker")->AddComponent<AudioSource>();
        source_->SetClip(clip_);
    }
    void TearDown() override {
        engine::Engine::Get().Reset();
        clip_->Destroy();
    }

    static void Tick(int frames) {
        for (int i = 0; i < frames; ++i)
            engine::Engine::Get().Tick(0.1f);
    }

    engine::AudioClip* clip_ = nullptr;
    AudioSource* source_ = nullptr;
};

TEST_F(AudioSourceTest, TimeAdvancesWithFramesAndStopsAtTheEnd) {
    Tick(1);
    source_->Play();
    EXPECT_TRUE(source_->isPlaying());
    EXPECT_FLOAT_EQ(source_->time(), 0.f);
    Tick(3);
    EXPECT_NEAR(source_->time(), 0.3f, 1e-4f);
    EXPECT_NEAR(source_->timeSamples(), 300, 1);
    Tick(7);
    EXPECT_FALSE(source_->isPlaying()) << "a clip that does not loop stops at its end";
    EXPECT_FLOAT_EQ(source_->time(), 0.f);
}

// A clip given new contents starts over in the sources that play it, paused or not;
// others are left as they are.
TEST_F(AudioSourceTest, ARestartedClipStartsOverWhereItPlays) {
    struct Case {
        const char* what;
        bool ofTheClip;
        bool pause, stop;
        float timeAfter;  // 0.2 s after the restart
        bool playing;
    } cases[] = {
        {"playing", true, false, false, 0.2f, true},
        {"paused: waits at the beginning", true, true, false, 0.f, false},
        {"stopped", true, false, true, 0.f, false},
        {"another clip plays on", false, false, false, 0.5f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine::AudioClip* other = engine::AudioClip::Create("other", 1000, 1, 1000);
        source_->SetClip(c.ofTheClip ? clip_ : other);
        source_->SetLoop(true);
        source_->Play();
        Tick(3);
        if (c.pause)
            source_->Pause();
        if (c.stop)
            source_->Stop();
        EXPECT_EQ(AudioSource::RestartSourcesOf(*clip_), c.ofTheClip && !c.stop ? 1 : 0);
        Tick(2);
        EXPECT_NEAR(source_->time(), c.timeAfter, 1e-4f);
        EXPECT_EQ(source_->isPlaying(), c.playing);
        if (c.pause) {
            source_->UnPause();
            Tick(1);
            EXPECT_NEAR(source_->time(), 0.1f, 1e-4f);
        }
        other->Destroy();
    }
}

TEST_F(AudioSourceTest, LoopingClipStartsOver) {
    source_->SetLoop(true);
    source_->Play();
    Tick(12);
    EXPECT_TRUE(source_->isPlaying());
    EXPECT_NEAR(source_->time(), 0.2f, 1e-4f);
    source_->SetLoop(false);  // plays out from where it is
    Tick(7);
    EXPECT_TRUE(source_->isPlaying());
    Tick(1);
    EXPECT_FALSE(source_->isPlaying());
}

TEST_F(AudioSourceTest, PlayRestartsStopAndPauseHold) {
    source_->Play();
    Tick(5);
    source_->Play();
    EXPECT_FLOAT_EQ(source_->time(), 0.f) << "Play starts from the beginning";
    Tick(2);
    source_->Pause();
    Tick(5);
    EXPECT_FALSE(source_->isPlaying());
    EXPECT_NEAR(source_->time(), 0.2f, 1e-4f);
    source_->UnPause();
    Tick(1);
    EXPECT_NEAR(source_->time(), 0.3f, 1e-4f);
    source_->Stop();
    EXPECT_FALSE(source_->isPlaying());
    EXPECT_FLOAT_EQ(source_->time(), 0.f);
}

TEST_F(AudioSourceTest, NothingPlaysWithoutClipOrWhileDisabled) {
    source_->Play();
    source_->SetClip(nullptr);
    EXPECT_FALSE(source_->isPlaying()) << "changing the clip stops playback";
    source_->Play();
    EXPECT_FALSE(source_->isPlaying());

    source_->SetClip(clip_);
    source_->Play();
    source_->SetEnabled(false);
    EXPECT_FALSE(source_->isPlaying());
    source_->SetPlayOnAwake(false);
    source_->SetEnabled(true);
    EXPECT_FALSE(source_->isPlaying());
    source_->SetPlayOnAwake(true);
    source_->SetEnabled(false);
    source_->SetEnabled(true);
    EXPECT_TRUE(source_->isPlaying()) << "play on awake starts it when enabled";

    clip_->Destroy();
    EXPECT_FALSE(source_->isPlaying());
    clip_ = engine::AudioClip::Create("next", 10, 1, 1000);
}

TEST_F(AudioSourceTest, VolumeClampsAndPrefabPropertiesApply) {
    const struct { float asked, kept; } volumes[] = {{-1.f, 0.f}, {0.25f, 0.25f}, {3.f, 1.f}};
    for (const auto& v : volumes) {
        source_->SetVolume(v.asked);
        EXPECT_FLOAT_EQ(source_->volume(), v.kept);
    }

    engine::RegisterAudioComponents();
    engine::NodeDescription node;
    node.components.push_back(
        {"AudioSource", {{"loop", "true"}, {"volume", "0.5"}, {"playOnAwake", "false"}}});
    engine::SceneObject* object = engine::InstantiateDescription(node, nullptr);
    auto* source = object->GetComponent<AudioSource>();
    ASSERT_NE(source, nullptr);
    EXPECT_TRUE(source->loop());
    EXPECT_FLOAT_EQ(source->volume(), 0.5f);
    EXPECT_FALSE(source->playOnAwake());
}

}  // namespace
