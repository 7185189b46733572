/*
 * Gives each asset test a reset engine, its own temporary directory and a record of log messages,
 * plus builders for small PNG and WAV inputs. SetUp cleans up, attaches the log handler and
 * creates the directory; a test then saves bundles with Write, advances frames with Tick and reads
 * messages back through Logged. TearDown cleans again before it detaches the handler and deletes
 * the files.
 */
#pragma once
// A clean engine, no loaded bundles or scenes, and the log lines written during a test.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/assets/AssetBundle.h"
#include "platform/assets/BundleWriter.h"
#include "platform/assets/ImageCodec.h"
#include "platform/assets/LoadWorker.h"
#include "platform/assets/SceneManager.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

namespace assetstest {

class AssetsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The engine, the bundles and the scenes are global, so whatever ran earlier in this
        // process could have left some behind.
        Clean();
        engine::Log::SetStderrEnabled(false);
        engine::Log::Subscribe(handler_);
        // Process id and test name keep tests that run in parallel processes out of each other's
        // files.
        directory_ = std::filesystem::temp_directory_path() /
                     ("tessel_assets_" + std::to_string(::getpid()) + "_" +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(directory_);
    }
    void TearDown() override {
        // Comes before remove_all, since queued loads may still need files in the directory.
        Clean();
        // The handler captures `this`, so it must be detached before the fixture is destroyed.
        engine::Log::Unsubscribe(handler_);
        engine::Log::SetStderrEnabled(true);
        std::filesystem::remove_all(directory_);
    }

    static void Clean() {
        // Goes first, so that no pending load is still running while bundles and engine are reset.
        engine::LoadWorker::Drain();
        engine::AssetBundle::UnloadAllAssetBundles(true);
        engine::SceneManager::Reset();
        engine::Engine::Get().Reset();
    }

    static void Tick(int frames = 1, float delta = 0.1f) {
        for (int i = 0; i < frames; ++i)
            engine::Engine::Get().Tick(delta);
    }

    std::string Write(const std::string& fileName, const engine::BundleWriter& writer) const {
        const std::string path = (directory_ / fileName).string();
        // WriteToFile reports failure as text; an empty string means success. A failure marks the
        // test but the path is still returned.
        EXPECT_EQ(writer.WriteToFile(path), "");
        return path;
    }

    // Every logged message of that severity, joined by newlines.
    std::string Logged(engine::LogSeverity severity) const {
        std::string text;
        for (const auto& [message, s] : logged_)
            if (s == severity)
                text += message + "\n";
        return text;
    }

    // A PNG of `width` x `height` whose pixel (x, y) has red = x * 10, green = y * 10.
    static std::vector<std::uint8_t> GradientPng(int width, int height) {
        // In a 4 x 2 image the last pixel (3, 1) is (30, 10, 0, 255). Channels are bytes, so from
        // coordinate 26 on values wrap: 260 becomes 4.
        engine::RgbaImage image{width, height, {}};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.rgba.insert(image.rgba.end(), {static_cast<std::uint8_t>(x * 10),
                                                     static_cast<std::uint8_t>(y * 10), 0, 255});
        return engine::EncodePng(image);
    }

    // A 16-bit mono PCM WAV of `frames` samples, all at `value`.
    static std::vector<std::uint8_t> MonoWav(int frequency, int frames, std::int16_t value = 0) {
        std::vector<std::uint8_t> b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
        // Appends the low `size` bytes of `v`, lowest first, as WAV requires: put(8000, 4) gives
        // 40 1F 00 00 in hex.
        auto put = [&b](std::uint32_t v, int size) {
            for (int i = 0; i < size; ++i)
                b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        };
        b.insert(b.end(), {'f', 'm', 't', ' '});
        // The 16-byte format chunk in its fixed order: PCM, one channel, sample rate, bytes per
        // second, bytes per frame, bits per sample.
        put(16, 4), put(1, 2), put(1, 2), put(frequency, 4), put(frequency * 2, 4), put(2, 2),
            put(16, 2);
        b.insert(b.end(), {'d', 'a', 't', 'a'});
        // Two bytes per sample: 800 frames make 1600 bytes of data.
        put(frames * 2, 4);
        for (int i = 0; i < frames; ++i)
            put(static_cast<std::uint16_t>(value), 2);
        return b;
    }

    std::filesystem::path directory_;
    std::vector<std::pair<std::string, engine::LogSeverity>> logged_;

  private:
    // Kept as a member so that Subscribe and Unsubscribe receive the same handler object.
    engine::Log::Handler handler_{
        [this](const std::string& message, const std::string&, engine::LogSeverity s) {
            logged_.emplace_back(message, s);
        }};
};

}  // namespace assetstest
