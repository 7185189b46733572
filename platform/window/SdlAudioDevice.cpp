#include "platform/window/SdlAudioDevice.h"

#include <SDL.h>

namespace engine::window {

namespace {

constexpr std::uint64_t kBytesPerFrame = 2 * sizeof(float);

}  // namespace

std::unique_ptr<SdlAudioDevice> SdlAudioDevice::Open(int frequency, std::string* error) {
    auto fail = [error](const std::string& what) {
        if (error)
            *error = what + ": " + SDL_GetError();
        return nullptr;
    };
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return fail("cannot start SDL audio");
    SDL_AudioSpec want{};
    want.freq = frequency;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    SDL_AudioSpec have{};
    const SDL_AudioDeviceID device =
        SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return fail("cannot open the audio device");
    }
    SDL_PauseAudioDevice(device, 0);
    return std::unique_ptr<SdlAudioDevice>(new SdlAudioDevice(device, have.freq));
}

SdlAudioDevice::~SdlAudioDevice() {
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

double SdlAudioDevice::playedSeconds() const {
    const std::uint64_t waiting = SDL_GetQueuedAudioSize(device_);
    const std::uint64_t played = queuedBytes_ > waiting ? queuedBytes_ - waiting : 0;
    return static_cast<double>(played / kBytesPerFrame) / frequency_;
}

void SdlAudioDevice::Queue(std::span<const float> stereo) {
    const auto bytes = static_cast<std::uint32_t>(stereo.size() * sizeof(float));
    if (bytes == 0 || SDL_QueueAudio(device_, stereo.data(), bytes) != 0)
        return;  // a device that stopped taking sound: the clock stands still
    queuedBytes_ += bytes;
}

}  // namespace engine::window
