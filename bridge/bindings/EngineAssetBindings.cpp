// The engine's asset types that the asset subsystem hands to scripts, in the table
// Engine: bundles and their load operations, textures, sprites, clips, text, audio
// sources and the two UI images.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bridge/bindings/EngineAssetTypes.h"
#include "bridge/bindings/Registrations.h"
#include "bridge/bindings/SharedObjects.h"
#include "platform/assets/Asset.h"
#include "platform/assets/AssetBundle.h"
#include "platform/assets/AssetRequests.h"
#include "platform/assets/AudioClip.h"
#include "platform/assets/Color.h"
#include "platform/assets/RenderTexture.h"
#include "platform/assets/Sprite.h"
#include "platform/assets/TextAsset.h"
#include "platform/assets/Texture.h"
#include "platform/assets/Texture2D.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/AsyncOperation.h"
#include "platform/engine/Component.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Object.h"
#include "platform/engine/RenderTextureFormat.h"
#include "platform/script/Binding.h"
#include "platform/ui/Image.h"
#include "platform/ui/RawImage.h"

namespace Tessel::bindings {

const engine::AssetType& AssetTypeOf(const script::TypeName& type) {
    static const std::map<std::string, const engine::AssetType*, std::less<>> types = {
        {"Engine.Object", &engine::AssetType::Any()},
        {"Engine.Asset", &engine::AssetType::Any()},
        {"Engine.Texture", &engine::Texture::StaticType()},
        {"Engine.Texture2D", &engine::Texture2D::StaticType()},
        {"Engine.RenderTexture", &engine::RenderTexture::StaticType()},
        {"Engine.Sprite", &engine::Sprite::StaticType()},
        {"Engine.AudioClip", &engine::AudioClip::StaticType()},
        {"Engine.TextAsset", &engine::TextAsset::StaticType()},
    };
    auto found = types.find(type.name);
    if (found == types.end())
        throw script::ScriptError("not an asset type: " + type.name);
    return *found->second;
}

namespace {

using engine::Asset;
using engine::AssetBundle;
using AssetList = std::vector<Asset*>;

void BindBundles(script::LuaState& state) {
    using engine::AssetBundleCreateRequest;
    using engine::AssetBundleRequest;

    script::ClassBuilder<Asset>(state, "Engine.Asset").Base<engine::Object>();

    script::ClassBuilder<AssetBundle>(state, "Engine.AssetBundle")
        .Base<engine::Object>()
        .ReadOnly<&AssetBundle::path>("path")
        .Method("Contains", [](const AssetBundle& self,
                               const std::string& name) { return self.Contains(name); })
        .Method<&AssetBundle::GetAllAssetNames>("GetAllAssetNames")
        .Method(
            "LoadAsset",
            [](AssetBundle& self, const std::string& name) { return self.LoadAsset(name); },
            [](AssetBundle& self, const std::string& name, const script::TypeName& type) {
                return self.LoadAsset(name, AssetTypeOf(type));
            })
        .Method(
            "LoadAllAssets", [](AssetBundle& self) { return self.LoadAllAssets(); },
            [](AssetBundle& self, const script::TypeName& type) {
                return self.LoadAllAssets(AssetTypeOf(type));
            })
        .Method(
            "LoadAssetAsync",
            [](AssetBundle& self, const std::string& name) { return self.LoadAssetAsync(name); },
            [](AssetBundle& self, const std::string& name, const script::TypeName& type) {
                return self.LoadAssetAsync(name, AssetTypeOf(type));
            })
        .Method<&AssetBundle::Unload>("Unload")
        .Static<&AssetBundle::LoadFromFile>("LoadFromFile")
        .Static<&AssetBundle::LoadFromFileAsync>("LoadFromFileAsync");

    // The base lets a script's coroutine wait for a load: Yield(operation).
    using engine::AsyncOperation;
    script::ClassBuilder<AsyncOperation>(state, "Engine.AsyncOperation")
        .ReadOnly<&AsyncOperation::isDone>("isDone")
        .ReadOnly<&AsyncOperation::progress>("progress")
        .Field<&AsyncOperation::priority>("priority");

    script::ClassBuilder<AssetBundleCreateRequest>(state, "Engine.AssetBundleCreateRequest")
        .Base<AsyncOperation>()
        .ReadOnly<&AssetBundleCreateRequest::assetBundle>("assetBundle");
    script::MakeShared<AssetBundleCreateRequest>(state);

    script::ClassBuilder<AssetBundleRequest>(state, "Engine.AssetBundleRequest")
        .Base<AsyncOperation>()
        .ReadOnly<&AssetBundleRequest::asset>("asset")
        .ReadOnly<&AssetBundleRequest::allAssets>("allAssets");
    script::MakeShared<AssetBundleRequest>(state);
}

void BindTextures(script::LuaState& state) {
    using engine::Rect;
    using engine::RenderTexture;
    using engine::Sprite;
    using engine::Texture;
    using engine::Texture2D;

    script::ClassBuilder<Rect>(state, "Engine.Rect")
        .Constructor<>()
        .Constructor<float, float, float, float>()
        .Field<&Rect::x>("x")
        .Field<&Rect::y>("y")
        .Field<&Rect::width>("width")
        .Field<&Rect::height>("height");

    script::ClassBuilder<Texture>(state, "Engine.Texture")
        .Base<Asset>()
        .ReadOnly<&Texture::width>("width")
        .ReadOnly<&Texture::height>("height");

    script::ClassBuilder<Texture2D>(state, "Engine.Texture2D")
        .Base<Texture>()
        .Factory([](int width, int height) { return Texture2D::Create(width, height); })
        .ReadOnly<&Texture2D::isReadable>("isReadable");

    script::ClassBuilder<RenderTexture>(state, "Engine.RenderTexture")
        .Base<Texture>()
        .Factory([](int width, int height) { return RenderTexture::Create(width, height); },
                 [](int width, int height, int depth) {
                     return RenderTexture::Create(width, height, depth);
                 })
        .Property<&RenderTexture::depth, &RenderTexture::SetDepth>("depth")
        .Property<&RenderTexture::format, &RenderTexture::SetFormat>("format")
        .Method<&RenderTexture::CreateStorage>("Create")
        .Method<&RenderTexture::IsCreated>("IsCreated")
        .Method<&RenderTexture::Release>("Release");

    script::ClassBuilder<Sprite>(state, "Engine.Sprite")
        .Base<Asset>()
        .ReadOnly<&Sprite::texture>("texture")
        .ReadOnly<&Sprite::rect>("rect")
        .ReadOnly<&Sprite::pivot>("pivot")
        .ReadOnly<&Sprite::pixelsPerUnit>("pixelsPerUnit")
        .Static(
            "Create",
            [](Texture2D* texture, const Rect& rect, engine::Vector2 pivot) {
                return Sprite::Create(texture, rect, pivot);
            },
            [](Texture2D* texture, const Rect& rect, engine::Vector2 pivot, float pixelsPerUnit) {
                return Sprite::Create(texture, rect, pivot, pixelsPerUnit);
            });
}

void BindSounds(script::LuaState& state) {
    using engine::AudioClip;
    using engine::AudioSource;

    script::ClassBuilder<engine::TextAsset>(state, "Engine.TextAsset")
        .Base<Asset>()
        .ReadOnly<&engine::TextAsset::text>("text")
        .ReadOnly<&engine::TextAsset::bytes>("bytes");

    script::ClassBuilder<AudioClip>(state, "Engine.AudioClip")
        .Base<Asset>()
        .ReadOnly<&AudioClip::length>("length")
        .ReadOnly<&AudioClip::samples>("samples")
        .ReadOnly<&AudioClip::channels>("channels")
        .ReadOnly<&AudioClip::frequency>("frequency");

    engine::RegisterAudioComponents();
    // Also under its script name, so scripts add and find it by its class table.
    engine::ComponentRegistry::Register<AudioSource>("Engine.AudioSource");
    script::ClassBuilder<AudioSource>(state, "Engine.AudioSource")
        .Base<engine::Component>()
        .Property<&AudioSource::clip, &AudioSource::SetClip>("clip")
        .Property<&AudioSource::loop, &AudioSource::SetLoop>("loop")
        .Property<&AudioSource::volume, &AudioSource::SetVolume>("volume")
        .Property<&AudioSource::mute, &AudioSource::SetMute>("mute")
        .Property<&AudioSource::playOnAwake, &AudioSource::SetPlayOnAwake>("playOnAwake")
        .Property<&AudioSource::time, &AudioSource::SetTime>("time")
        .ReadOnly<&AudioSource::isPlaying>("isPlaying")
        .Method<&AudioSource::Play>("Play")
        .Method<&AudioSource::Stop>("Stop")
        .Method<&AudioSource::Pause>("Pause")
        .Method<&AudioSource::UnPause>("UnPause");
}

void BindImages(script::LuaState& state) {
    using engine::ui::Image;
    using engine::ui::RawImage;

    engine::ui::RegisterImageComponents();
    engine::ComponentRegistry::Register<Image>("Engine.UI.Image");
    engine::ComponentRegistry::Register<RawImage>("Engine.UI.RawImage");
    script::ClassBuilder<Image>(state, "Engine.UI.Image")
        .Base<engine::Component>()
        .Property<&Image::sprite, &Image::SetSprite>("sprite")
        .Property(
            "type", [](Image& self) { return static_cast<int>(self.imageType()); },
            [](Image& self, int type) {
                self.SetImageType(type == 1 ? engine::ui::ImageType::Sliced
                                            : engine::ui::ImageType::Simple);
            })
        .Method("SetBorder",
                [](Image& self, float left, float bottom, float right, float top) {
                    self.SetBorder({left, bottom, right, top});
                })
        .Method("SetColor",
                [](Image& self, float r, float g, float b, float a) {
                    self.SetColor({r, g, b, a});
                })
        .Property<&Image::raycastTarget, &Image::SetRaycastTarget>("raycastTarget");
    script::ClassBuilder<RawImage>(state, "Engine.UI.RawImage")
        .Base<engine::Component>()
        .Property<&RawImage::texture, &RawImage::SetTexture>("texture")
        .Method("SetUvRect",
                [](RawImage& self, float x, float y, float width, float height) {
                    self.SetUvRect({x, y, width, height});
                })
        .Method("SetColor",
                [](RawImage& self, float r, float g, float b, float a) {
                    self.SetColor({r, g, b, a});
                })
        .Property<&RawImage::raycastTarget, &RawImage::SetRaycastTarget>("raycastTarget");
}

}  // namespace

void BindEngineAssetTypes(script::LuaState& state) {
    BindBundles(state);
    BindTextures(state);
    BindSounds(state);
    BindImages(state);
}

}  // namespace Tessel::bindings
