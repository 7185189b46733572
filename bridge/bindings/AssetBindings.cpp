// The asset classes scripts drive by bundle name: Tessel.RESLoad's settings, the swap
// components (Tessel.FacetChaneResorce and its kin), Tessel.AudioManager, and the engine
// types they show into (UI.Image, Engine.Sprite, Engine.AudioSource).
//
// The loaders' entry-returning operations (RESLoad.Load, AsyncLoad, LuaAsyncLoad and the
// global callback) are not bound: cache entries are shared objects that the binding layer
// cannot hand to scripts yet without risking a dangling reference.

#include "assets/AudioManager.h"
#include "assets/AudioPlayer.h"
#include "assets/FacetChaneResorce.h"
#include "assets/FacetChangeImage.h"
#include "assets/FacetChangeRawImage.h"
#include "assets/RESLoad.h"
#include "bridge/bindings/Registrations.h"
#include "platform/assets/Sprite.h"
#include "platform/audio/AudioSource.h"
#include "platform/script/Binding.h"
#include "platform/ui/Image.h"

namespace Tessel::bindings {
namespace {

void BindShownTypes(script::LuaState& state) {
    script::ClassBuilder<engine::Sprite>(state, "Engine.Sprite").Base<engine::Object>();
    script::ClassBuilder<engine::ui::Image>(state, engine::ui::Image::kTypeName)
        .Base<engine::Component>()
        .ReadOnly("sprite", &engine::ui::Image::sprite);
    script::ClassBuilder<engine::AudioSource>(state, "Engine.AudioSource")
        .Base<engine::Component>()
        .Property("loop", &engine::AudioSource::loop, &engine::AudioSource::SetLoop)
        .Property("volume", &engine::AudioSource::volume, &engine::AudioSource::SetVolume)
        .ReadOnly("isPlaying", &engine::AudioSource::isPlaying)
        .Method("Play", &engine::AudioSource::Play)
        .Method("Stop", &engine::AudioSource::Stop);
}

void BindRESLoad(script::LuaState& state) {
    using Base = SingletonComponent<RESLoad>;
    script::ClassBuilder<Base>(state, "Tessel.SingletonComponent_Tessel_RESLoad")
        .Base<engine::Component>()
        .StaticReadOnly("Instance", &Base::Instance)
        .StaticReadOnly("Exists", &Base::Exists);
    script::ClassBuilder<RESLoad>(state, RESLoad::kTypeName)
        .Base<Base>()
        .StaticProperty(
            "MAX_LOAD", [] { return RESLoad::MAX_LOAD; },
            [](int value) { RESLoad::MAX_LOAD = value; })
        .StaticProperty(
            "EDITOR_SUE_AB", [] { return RESLoad::EDITOR_SUE_AB; },
            [](bool value) { RESLoad::EDITOR_SUE_AB = value; })
        .Static("GetPath", &RESLoad::GetPath);
}

void BindSwaps(script::LuaState& state) {
    script::ClassBuilder<FacetChaneResorce>(state, FacetChaneResorce::kTypeName)
        .Base<engine::Component>()
        .Method("Load", &FacetChaneResorce::Load)
        .Method("AsyncLoad", &FacetChaneResorce::AsyncLoad);
    script::ClassBuilder<FacetChangeImage>(state, FacetChangeImage::kTypeName)
        .Base<FacetChaneResorce>()
        .Method("Set", &FacetChangeImage::Set);
    script::ClassBuilder<FacetChangeRawImage>(state, FacetChangeRawImage::kTypeName)
        .Base<FacetChaneResorce>();
    script::ClassBuilder<AudioPlayer>(state, AudioPlayer::kTypeName)
        .Base<FacetChaneResorce>()
        .Method("GetAudioSource", &AudioPlayer::GetAudioSource)
        .Method("IsLoading", &AudioPlayer::IsLoading)
        .Method("GetBundleName", &AudioPlayer::GetBundleName);
}

void BindAudioManager(script::LuaState& state) {
    using Base = SingletonComponent<AudioManager>;
    script::ClassBuilder<Base>(state, "Tessel.SingletonComponent_Tessel_AudioManager")
        .Base<engine::Component>()
        .StaticReadOnly("Instance", &Base::Instance)
        .StaticReadOnly("Exists", &Base::Exists);
    script::ClassBuilder<AudioManager>(state, AudioManager::kTypeName)
        .Base<Base>()
        .Method("PlayMusic", &AudioManager::PlayMusic)
        .Method("StopMusic", &AudioManager::StopMusic)
        .Method("SetMusicVolume", &AudioManager::SetMusicVolume)
        .Method("GetMusicVolume", &AudioManager::GetMusicVolume)
        .Method("SetSoulVolume", &AudioManager::SetSoulVolume)
        .Method("GetSoulVolume", &AudioManager::GetSoulVolume)
        .Method("PlaySoul", &AudioManager::PlaySoul)
        .Method("CreateAudioSource", &AudioManager::CreateAudioSource);
}

}  // namespace

void BindAssets(script::LuaState& state) {
    BindShownTypes(state);
    BindRESLoad(state);
    BindSwaps(state);
    BindAudioManager(state);
}

}  // namespace Tessel::bindings
