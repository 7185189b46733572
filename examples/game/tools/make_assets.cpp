// Generates the example game's source assets into OUT_DIR: PNG images drawn from simple
// shapes and WAV sounds synthesized from tones, so the repository holds no binary files.
//   make_assets OUT_DIR

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "platform/assets/ImageCodec.h"

namespace {

namespace fs = std::filesystem;

struct Rgba {
    std::uint8_t r, g, b, a;
};

constexpr int kImageSize = 64;
constexpr int kSampleRate = 22050;

// An image whose every pixel is given by shade(x, y), y growing downwards.
engine::RgbaImage Draw(const std::function<Rgba(float x, float y)>& shade) {
    engine::RgbaImage image{kImageSize, kImageSize, {}};
    image.rgba.reserve(kImageSize * kImageSize * 4);
    for (int y = 0; y < kImageSize; ++y) {
        for (int x = 0; x < kImageSize; ++x) {
            // Centred coordinates from -1 to 1.
            const float u = (x + 0.5f) / kImageSize * 2.f - 1.f;
            const float v = (y + 0.5f) / kImageSize * 2.f - 1.f;
            const Rgba pixel = shade(u, v);
            image.rgba.insert(image.rgba.end(), {pixel.r, pixel.g, pixel.b, pixel.a});
        }
    }
    return image;
}

constexpr Rgba kClear{0, 0, 0, 0};

Rgba Frame(float x, float y) {
    const float edge = std::max(std::fabs(x), std::fabs(y));
    return edge > 0.85f ? Rgba{212, 175, 55, 255} : kClear;
}

// A gold coin with a darker rim and a light glint.
Rgba Coin(float x, float y) {
    const float radius = std::sqrt(x * x + y * y);
    if (radius > 0.95f)
        return kClear;
    if (radius > 0.78f)
        return {176, 128, 24, 255};
    const float glint = (x + 0.35f) * (x + 0.35f) + (y + 0.35f) * (y + 0.35f);
    return glint < 0.04f ? Rgba{255, 248, 200, 255} : Rgba{240, 192, 48, 255};
}

Rgba HeroIdle(float x, float y) {
    const float body = x * x + (y - 0.2f) * (y - 0.2f);
    const float head = x * x + (y + 0.45f) * (y + 0.45f);
    if (head < 0.06f)
        return {240, 200, 160, 255};
    return body < 0.3f ? Rgba{40, 90, 200, 255} : kClear;
}

Rgba HeroAttack(float x, float y) {
    // The idle figure with a sword raised to the right.
    if (x > 0.35f && x < 0.45f && y > -0.9f && y < 0.1f)
        return {200, 200, 210, 255};
    const Rgba figure = HeroIdle(x + 0.15f, y);
    return figure.a != 0 ? Rgba{200, 50, 40, 255} : kClear;
}

void WritePng(const fs::path& path, const engine::RgbaImage& image) {
    const std::vector<std::uint8_t> png = engine::EncodePng(image);
    if (png.empty())
        throw std::runtime_error("cannot encode " + path.string());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

// One note: frequency in Hz (0 for a rest) and length in seconds.
struct Note {
    float frequency;
    float seconds;
};

// Sine notes with a short attack and a decay, as 16-bit samples.
std::vector<std::int16_t> Synthesize(const std::vector<Note>& notes, float loudness) {
    std::vector<std::int16_t> samples;
    for (const Note& note : notes) {
        const int count = static_cast<int>(note.seconds * kSampleRate);
        for (int i = 0; i < count; ++i) {
            const float t = static_cast<float>(i) / kSampleRate;
            const float envelope = std::min(1.f, t / 0.01f) * std::exp(-3.f * t / note.seconds);
            const float wave = std::sin(2.f * std::numbers::pi_v<float> * note.frequency * t);
            samples.push_back(static_cast<std::int16_t>(wave * envelope * loudness * 32767.f));
        }
    }
    return samples;
}

// A falling tone: the swing of a sword.
std::vector<std::int16_t> Sweep(float from, float to, float seconds) {
    std::vector<std::int16_t> samples;
    const int count = static_cast<int>(seconds * kSampleRate);
    float phase = 0.f;
    for (int i = 0; i < count; ++i) {
        const float progress = static_cast<float>(i) / count;
        phase += 2.f * std::numbers::pi_v<float> * (from + (to - from) * progress) / kSampleRate;
        samples.push_back(static_cast<std::int16_t>(std::sin(phase) * (1.f - progress) * 20000.f));
    }
    return samples;
}

void PutLittleEndian(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A RIFF/WAVE file of 16-bit mono PCM.
void WriteWav(const fs::path& path, const std::vector<std::int16_t>& samples) {
    const auto dataSize = static_cast<std::uint32_t>(samples.size() * 2);
    std::vector<std::uint8_t> wav;
    wav.insert(wav.end(), {'R', 'I', 'F', 'F'});
    PutLittleEndian(wav, 36 + dataSize, 4);
    wav.insert(wav.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutLittleEndian(wav, 16, 4);               // format chunk size
    PutLittleEndian(wav, 1, 2);                // PCM
    PutLittleEndian(wav, 1, 2);                // mono
    PutLittleEndian(wav, kSampleRate, 4);      // frames per second
    PutLittleEndian(wav, kSampleRate * 2, 4);  // bytes per second
    PutLittleEndian(wav, 2, 2);                // bytes per frame
    PutLittleEndian(wav, 16, 2);               // bits per sample
    wav.insert(wav.end(), {'d', 'a', 't', 'a'});
    PutLittleEndian(wav, dataSize, 4);
    for (std::int16_t sample : samples)
        PutLittleEndian(wav, static_cast<std::uint16_t>(sample), 2);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_assets OUT_DIR\n");
        return 2;
    }
    const fs::path out = argv[1];
    try {
        fs::create_directories(out / "images");
        fs::create_directories(out / "sounds");
        WritePng(out / "images" / "frame.png", Draw(Frame));
        WritePng(out / "images" / "hero_idle.png", Draw(HeroIdle));
        WritePng(out / "images" / "hero_attack.png", Draw(HeroAttack));
        WritePng(out / "images" / "coin.png", Draw(Coin));
        // C major theme, then a short rest before it loops.
        WriteWav(out / "sounds" / "theme.wav", Synthesize({{261.6f, 0.25f},
                                                           {329.6f, 0.25f},
                                                           {392.f, 0.25f},
                                                           {523.3f, 0.5f},
                                                           {392.f, 0.25f},
                                                           {329.6f, 0.5f},
                                                           {0.f, 0.25f}},
                                                          0.4f));
        WriteWav(out / "sounds" / "swing.wav", Sweep(1200.f, 300.f, 0.15f));
        WriteWav(out / "sounds" / "hit.wav", Synthesize({{110.f, 0.12f}}, 0.8f));
        WriteWav(
            out / "sounds" / "victory.wav",
            Synthesize({{523.3f, 0.12f}, {659.3f, 0.12f}, {784.f, 0.12f}, {1046.5f, 0.4f}}, 0.5f));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_assets: %s\n", error.what());
        return 1;
    }
    return 0;
}
