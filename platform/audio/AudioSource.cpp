#include "platform/audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "platform/assets/Prefab.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Time.h"

namespace engine {

void AudioSource::SetClip(AudioClip* clip) {
    Stop();
    clip_ = clip;
}

void AudioSource::SetLoop(bool loop) {
    // Keep the position: a looping source that is switched off loops no more from here.
    if (isPlaying() && loop_ != loop) {
        const double position = time();
        loop_ = loop;
        startedAt_ = AudioMixer::dspTime() - position;
        return;
    }
    loop_ = loop;
}

void AudioSource::SetVolume(float volume) {
    volume_ = std::clamp(volume, 0.f, 1.f);
}

void AudioSource::SetPanStereo(float pan) {
    panStereo_ = std::isnan(pan) ? 0.f : std::clamp(pan, -1.f, 1.f);
}

void AudioSource::Play() {
    if (!clip_ || !isActiveAndEnabled())
        return;
    playing_ = true;
    paused_ = false;
    startedAt_ = AudioMixer::dspTime();
}

void AudioSource::Stop() {
    playing_ = false;
    paused_ = false;
}

void AudioSource::Pause() {
    if (!isPlaying())
        return;
    pausedPosition_ = time();
    paused_ = true;
}

void AudioSource::UnPause() {
    if (!playing_ || !paused_)
        return;
    paused_ = false;
    startedAt_ = AudioMixer::dspTime() - pausedPosition_;
}

double AudioSource::Elapsed() const {
    return paused_ ? pausedPosition_ : AudioMixer::dspTime() - startedAt_;
}

bool AudioSource::isPlaying() const {
    AudioClip* clip = clip_.get();
    if (!playing_ || paused_ || !clip || clip->length() <= 0.f)
        return false;
    return loop_ || Elapsed() < clip->length();
}

float AudioSource::time() const {
    AudioClip* clip = clip_.get();
    if (!playing_ || !clip || clip->length() <= 0.f)
        return 0.f;
    const double elapsed = Elapsed();
    if (loop_)
        return static_cast<float>(std::fmod(elapsed, static_cast<double>(clip->length())));
    return elapsed < clip->length() ? static_cast<float>(elapsed) : 0.f;
}

void AudioSource::SetTime(float seconds) {
    AudioClip* clip = clip_.get();
    if (!clip)
        return;
    const double position =
        std::clamp(static_cast<double>(seconds), 0.0, static_cast<double>(clip->length()));
    if (paused_)
        pausedPosition_ = position;
    else
        startedAt_ = AudioMixer::dspTime() - position;
}

bool AudioSource::ClipPositionAt(double mixerTime, double& seconds) const {
    if (!playing_ || paused_ || !clip_)
        return false;
    seconds = mixerTime - startedAt_;
    return true;
}

int AudioSource::timeSamples() const {
    AudioClip* clip = clip_.get();
    return clip ? static_cast<int>(time() * clip->frequency()) : 0;
}

int AudioSource::RestartSourcesOf(const AudioClip& clip) {
    int restarted = 0;
    for (AudioSource* source : Engine::FindObjectsOfType<AudioSource>()) {
        if (source->clip() != &clip || !source->playing_)
            continue;
        source->pausedPosition_ = 0.0;
        source->startedAt_ = AudioMixer::dspTime();
        ++restarted;
    }
    return restarted;
}

void AudioSource::OnEnable() {
    if (playOnAwake_)
        Play();
}

void AudioSource::OnDisable() {
    Stop();
}

namespace {

bool ApplyAudioSourceProperty(Component& component, std::string_view key, std::string_view value) {
    auto& source = static_cast<AudioSource&>(component);
    bool flag = false;
    float number = 0.f;
    if (key == "loop" && ParseBoolProperty(value, flag))
        source.SetLoop(flag);
    else if (key == "mute" && ParseBoolProperty(value, flag))
        source.SetMute(flag);
    else if (key == "playOnAwake" && ParseBoolProperty(value, flag))
        source.SetPlayOnAwake(flag);
    else if (key == "volume" && ParseFloatProperty(value, number))
        source.SetVolume(number);
    else if (key == "panStereo" && ParseFloatProperty(value, number))
        source.SetPanStereo(number);
    else
        return false;
    return true;
}

}  // namespace

void RegisterAudioComponents() {
    ComponentRegistry::Register<AudioSource>(AudioSource::kTypeName);
    PropertyAppliers::Register(AudioSource::kTypeName, ApplyAudioSourceProperty);
}

}  // namespace engine
