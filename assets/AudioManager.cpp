#include "assets/AudioManager.h"

#include <algorithm>

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/SceneObject.h"

namespace Tessel {

TESSEL_REGISTER_COMPONENT(AudioManager, AudioManager::kTypeName);

namespace {

// Volumes at or below this count as silent: nothing is loaded for them.
constexpr float kSilentVolume = 0.0001f;

}  // namespace

float AudioManager::CheckVoLume(float volume) {
    return std::clamp(volume, 0.f, 1.f);
}

AudioPlayer* AudioManager::CreateAudioSource(const std::string& name) {
    engine::SceneObject* object = engine::SceneObject::Create(name, &node());
    object->AddComponent<engine::AudioSource>();
    return object->AddComponent<AudioPlayer>();
}

void AudioManager::PlayMusic(const std::string& pName) {
    if (pName.empty() || mMusicVolume <= kSilentVolume)
        return;
    if (!mMusic) {
        mMusic = CreateAudioSource("music_ground");
        engine::AudioSource* source = mMusic->GetAudioSource();
        source->SetLoop(true);
        source->SetVolume(mMusicVolume);
    }
    mMusic->AsyncLoad(pName);
}

void AudioManager::StopMusic() {
    if (mMusic)
        mMusic->GetAudioSource()->Stop();
}

void AudioManager::SetMusicVolume(float volume) {
    volume = CheckVoLume(volume);
    if (volume == mMusicVolume)
        return;
    mMusicVolume = volume;
    if (mMusic)
        mMusic->GetAudioSource()->SetVolume(volume);
}

void AudioManager::SetSoulVolume(float volume) {
    volume = CheckVoLume(volume);
    if (volume == mSoulVolume)
        return;
    mSoulVolume = volume;
    for (AudioPlayer* player : soulPlayers())
        if (player)
            player->GetAudioSource()->SetVolume(volume);
}

void AudioManager::PlaySoul(const std::string& pName) {
    if (pName.empty() || mSoulVolume <= kSilentVolume)
        return;
    AudioPlayer* player = GetSoulPlayer();
    if (player->GetBundleName() == pName)
        player->GetAudioSource()->Play();
    else
        player->AsyncLoad(pName);
}

AudioPlayer* AudioManager::GetSoulPlayer() {
    for (AudioPlayer* player : soulPlayers())
        if (player && !player->IsLoading() && !player->GetAudioSource()->isPlaying())
            return player;
    AudioPlayer* created = CreateAudioSource("soul_" + std::to_string(soulList.size()));
    created->GetAudioSource()->SetVolume(mSoulVolume);
    soulList.emplace_back(created);
    return created;
}

std::vector<AudioPlayer*> AudioManager::soulPlayers() const {
    std::vector<AudioPlayer*> players;
    players.reserve(soulList.size());
    for (const auto& player : soulList)
        players.push_back(player.get());
    return players;
}

}  // namespace Tessel
