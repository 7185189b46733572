#pragma once
// Bundles of textures, sprites and sounds for the swap tests, on top of the asset
// framework's fixture (real bundle files and a real resource configuration).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/ImageCodec.h"
#include "tests/assets_fw/AssetFixture.h"

namespace Tessel::testing {

class SwapTest : public AssetTest {
  protected:
    void SetUp() override {
        AssetTest::SetUp();
        Loader();
    }

    // A PNG of one colour.
    static std::vector<uint8_t> Png(int width, int height, uint8_t red = 200) {
        engine::RgbaImage image{width, height, {}};
        for (int i = 0; i < width * height; ++i)
            image.rgba.insert(image.rgba.end(), {red, 10, 20, 255});
        return engine::EncodePng(image);
    }
    // A 16-bit mono PCM WAV of `frames` silent samples at 1000 Hz.
    static std::vector<uint8_t> Wav(int frames) {
        std::vector<uint8_t> b = {'R', 'I', 'F', 'F', 0,   0,   0,   0,
                                  'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
        auto put = [&b](uint32_t v, int size) {
            for (int i = 0; i < size; ++i)
                b.push_back(static_cast<uint8_t>(v >> (8 * i)));
        };
        put(16, 4), put(1, 2), put(1, 2), put(1000, 4), put(2000, 4), put(2, 2), put(16, 2);
        b.insert(b.end(), {'d', 'a', 't', 'a'});
        put(frames * 2, 4);
        b.resize(b.size() + static_cast<size_t>(frames) * 2, 0);
        return b;
    }

    // Configures bundle `base` holding one texture named `base`.
    void AddTextureBundle(std::string_view base, int width = 4, int height = 2) {
        engine::BundleWriter writer;
        writer.Add(std::string(base), "Texture2D", Png(width, height));
        AddWritten(base, writer);
    }
    // Configures bundle `base` holding the clip `base` of `frames` samples (1000 a second).
    void AddClipBundle(std::string_view base, int frames = 10) {
        engine::BundleWriter writer;
        writer.Add(std::string(base), "AudioClip", Wav(frames));
        AddWritten(base, writer);
    }
    void AddWritten(std::string_view base, const engine::BundleWriter& writer) {
        AddBundle(base, {}, false, false);
        WriteBundle(base, writer);
    }

    // The cache entry's count, or -1 when the name is not cached.
    static int Count(const std::string& name) {
        auto entry = Cached(name);
        return entry ? entry->GetRetainCount() : -1;
    }
    static int ReleaseErrors(const LogCapture& log) {
        int errors = 0;
        for (const std::string& message : log.messages())
            errors += message == "assetInfo retainCount <=0";
        return errors;
    }
};

}  // namespace Tessel::testing
