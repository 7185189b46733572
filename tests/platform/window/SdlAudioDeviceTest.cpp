// The SDL audio device through SDL's "disk" driver, which plays into a file: what the
// mixer queued is what comes out, and the clock counts what was played.

#include "platform/window/SdlAudioDevice.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/AudioSource.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"

namespace {

using engine::AudioMixer;
using engine::window::SdlAudioDevice;

TEST(SdlAudioDeviceTest, PlaysWhatTheMixerQueuedAndCountsIt) {
    const auto file = std::filesystem::temp_directory_path() /
                      ("tessel-audio-" + std::to_string(::getpid()) + ".raw");
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    ::setenv("SDL_DISKAUDIODELAY", "0", 1);
    std::string error;
    auto device = SdlAudioDevice::Open(8000, &error);
    ASSERT_TRUE(device) << error;
    ASSERT_EQ(device->frequency(), 8000);
    EXPECT_DOUBLE_EQ(device->playedSeconds(), 0.0);

    engine::Engine::Get().Reset();
    auto* clip = engine::AudioClip::Create("tone", 800, 1, 8000);
    std::vector<float> samples(800);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = (i % 2 ? 0.5f : -0.25f);
    clip->SetData(samples, 0);
    auto* source = engine::SceneObject::Create("speaker")->AddComponent<engine::AudioSource>();
    source->SetClip(clip);
    source->SetLoop(true);
    source->Play();
    AudioMixer::SetDevice(device.get());
    AudioMixer::Feed(0.25);
    // Played in real time: wait (bounded) until the device has played it all.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (device->playedSeconds() < 0.25 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const double played = device->playedSeconds();
    AudioMixer::SetDevice(nullptr);
    device.reset();
    engine::Engine::Get().Reset();
    EXPECT_DOUBLE_EQ(played, 0.25);

    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes(std::istreambuf_iterator<char>(in), {});
    std::filesystem::remove(file);
    std::vector<float> out(bytes.size() / sizeof(float));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
    // The device plays silence until the first samples arrive; from there on it plays
    // what was queued: at the clip's own rate each output frame is one clip sample, on
    // both sides.
    const auto start = std::find_if(out.begin(), out.end(), [](float v) { return v != 0.f; });
    out.erase(out.begin(), start);
    ASSERT_GE(out.size(), 2000u);
    for (std::size_t frame = 0; frame < 1000; ++frame) {
        const float expected = frame % 2 ? 0.5f : -0.25f;
        ASSERT_FLOAT_EQ(out[frame * 2], expected) << frame;
        ASSERT_FLOAT_EQ(out[frame * 2 + 1], expected) << frame;
    }
}

}  // namespace
