#include "assets/AudioPlayer.h"

#include "platform/assets/AudioClip.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/SceneObject.h"

namespace Tessel {

TESSEL_REGISTER_COMPONENT(AudioPlayer, AudioPlayer::kTypeName);

engine::AudioSource* AudioPlayer::GetAudioSource() {
    if (!mMusic)
        mMusic = sceneObject().GetComponent<engine::AudioSource>();
    if (!mMusic)
        mMusic = sceneObject().AddComponent<engine::AudioSource>();
    return mMusic.get();
}

std::optional<std::string> AudioPlayer::GetBundleName() const {
    if (!asset())
        return std::nullopt;
    return asset()->bundleName();
}

void AudioPlayer::OnUpdateAsset() {
    const std::shared_ptr<AssetInfo>& entry = asset();
    if (!entry)
        return;
    if (!entry->asset())
        entry->LoadAllAsset();
    engine::AudioSource* source = GetAudioSource();
    if (source->isPlaying())
        source->Stop();
    source->SetClip(engine::AssetCast<engine::AudioClip>(entry->asset()));
    if (source->clip())
        source->Play();
}

}  // namespace Tessel
