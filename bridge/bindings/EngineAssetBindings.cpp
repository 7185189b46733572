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
#include "platform/assets/FontAsset.h"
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
        {"Engine.Font", &engine::FontAsset::StaticType()},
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
        .Doc("The file the bundle was loaded from.")
        .Method("Contains", [](const AssetBundle& self,
                               const std::string& name) { return self.Contains(name); })
        .Params({"assetName"})
        .Doc("Whether the bundle holds an asset of that name.")
        .Method<&AssetBundle::GetAllAssetNames>("GetAllAssetNames")
        .Doc("The names of every asset in the bundle.")
        .Method(
            "LoadAsset",
            [](AssetBundle& self, const std::string& name) { return self.LoadAsset(name); },
            [](AssetBundle& self, const std::string& name, const script::TypeName& type) {
                return self.LoadAsset(name, AssetTypeOf(type));
            })
        .Params({"assetName", "type"})
        .Doc("Loads the named asset (of the class when given), or nil.")
        .Method(
            "LoadAllAssets", [](AssetBundle& self) { return self.LoadAllAssets(); },
            [](AssetBundle& self, const script::TypeName& type) {
                return self.LoadAllAssets(AssetTypeOf(type));
            })
        .Params({"type"})
        .Doc("Loads every asset (of the class when given).")
        .Method(
            "LoadAssetAsync",
            [](AssetBundle& self, const std::string& name) { return self.LoadAssetAsync(name); },
            [](AssetBundle& self, const std::string& name, const script::TypeName& type) {
                return self.LoadAssetAsync(name, AssetTypeOf(type));
            })
        .Params({"assetName", "type"})
        .Doc("Starts loading the named asset; the request's asset is set when done.")
        .Method<&AssetBundle::Unload>("Unload")
        .Params({"unloadAllLoadedObjects"})
        .Doc("Unloads the bundle, and its loaded assets when true.")
        .Static<&AssetBundle::LoadFromFile>("LoadFromFile")
        .Params({"path"})
        .Doc("Loads a bundle file, or nil.")
        .Static<&AssetBundle::LoadFromFileAsync>("LoadFromFileAsync")
        .Params({"path"})
        .Doc("Starts loading a bundle file; the request's assetBundle is set when done.");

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
        .Params({"x", "y", "width", "height"})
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
        .Params({"width", "height"})
        .Doc("Makes an empty texture.")
        .ReadOnly<&Texture2D::isReadable>("isReadable");

    script::ClassBuilder<RenderTexture>(state, "Engine.RenderTexture")
        .Base<Texture>()
        .Factory([](int width, int height) { return RenderTexture::Create(width, height); },
                 [](int width, int height, int depth) {
                     return RenderTexture::Create(width, height, depth);
                 })
        .Params({"width", "height", "depth"})
        .Doc("Makes a texture canvases can be drawn into.")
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
            })
        .Params({"texture", "rect", "pivot", "pixelsPerUnit"})
        .Doc("Makes a sprite of a texture's rectangle.");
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
        .Doc("The clip it plays.")
        .Property<&AudioSource::loop, &AudioSource::SetLoop>("loop")
        .Doc("Whether the clip repeats.")
        .Property<&AudioSource::volume, &AudioSource::SetVolume>("volume")
        .Doc("Volume, 0 to 1.")
        .Property<&AudioSource::mute, &AudioSource::SetMute>("mute")
        .Doc("Whether it is silenced.")
        .Property<&AudioSource::playOnAwake, &AudioSource::SetPlayOnAwake>("playOnAwake")
        .Property<&AudioSource::time, &AudioSource::SetTime>("time")
        .ReadOnly<&AudioSource::isPlaying>("isPlaying")
        .Doc("Whether it is playing.")
        .Method<&AudioSource::Play>("Play")
        .Doc("Plays the clip from its start.")
        .Method<&AudioSource::Stop>("Stop")
        .Doc("Stops playing.")
        .Method<&AudioSource::Pause>("Pause")
        .Doc("Pauses playing.")
        .Method<&AudioSource::UnPause>("UnPause")
        .Doc("Resumes after Pause.");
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
        .Doc("The sprite shown.")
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
        .Params({"left", "bottom", "right", "top"})
        .Doc("Sets the nine-slice borders in pixels.")
        .Method("SetColor",
                [](Image& self, float r, float g, float b, float a) {
                    self.SetColor({r, g, b, a});
                })
        .Params({"r", "g", "b", "a"})
        .Doc("Sets the tint from red, green, blue and alpha, 0 to 1.")
        .Property<&Image::raycastTarget, &Image::SetRaycastTarget>("raycastTarget")
        .Doc("Whether the image takes pointer events.");
    script::ClassBuilder<RawImage>(state, "Engine.UI.RawImage")
        .Base<engine::Component>()
        .Property<&RawImage::texture, &RawImage::SetTexture>("texture")
        .Doc("The texture shown.")
        .Method("SetUvRect",
                [](RawImage& self, float x, float y, float width, float height) {
                    self.SetUvRect({x, y, width, height});
                })
        .Params({"x", "y", "width", "height"})
        .Doc("Sets the part of the texture shown, in fractions of it.")
        .Method("SetColor",
                [](RawImage& self, float r, float g, float b, float a) {
                    self.SetColor({r, g, b, a});
                })
        .Params({"r", "g", "b", "a"})
        .Doc("Sets the tint from red, green, blue and alpha, 0 to 1.")
        .Property<&RawImage::raycastTarget, &RawImage::SetRaycastTarget>("raycastTarget")
        .Doc("Whether the image takes pointer events.");
}

}  // namespace

void BindEngineAssetTypes(script::LuaState& state) {
    BindBundles(state);
    BindTextures(state);
    BindSounds(state);
    BindImages(state);
}

}  // namespace Tessel::bindings
