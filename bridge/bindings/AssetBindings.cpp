// The asset subsystem's classes: resource kinds, the cache and its entries, the loaders
// with their requests and handlers, and the audio and UI swap components.

#include <memory>
#include <string>
#include <utility>

#include "assets/AssetInfo.h"
#include "assets/AssetLoadHandler.h"
#include "assets/AssetLoadRequest.h"
#include "assets/AssetManager.h"
#include "assets/AssetRequest.h"
#include "assets/AssetsAsyncLoader.h"
#include "assets/AudioManager.h"
#include "assets/AudioPlayer.h"
#include "assets/FacetChaneResorce.h"
#include "assets/FacetChangeImage.h"
#include "assets/FacetChangeRawImage.h"
#include "assets/RESLoad.h"
#include "assets/ResourceCacheManager.h"
#include "assets/ResourceType.h"
#include "bridge/CS2LuaCallbackHandle.h"
#include "bridge/bindings/EngineAssetTypes.h"
#include "bridge/bindings/Registrations.h"
#include "bridge/bindings/SharedObjects.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/script/Binding.h"
#include "platform/script/Delegates.h"

namespace Tessel::bindings {
namespace {

using Entry = std::shared_ptr<AssetInfo>;
using OnLoadFinish = AssetLoadHandler::OnLoadFinish;
using OnLoadError = AssetLoadHandler::OnLoadError;

// RESLoad's global script callback: a script callback handle told (name, entry), so a
// failing script is logged and the loader goes on. Equal to another made from the same
// function and table.
class ScriptLoadCallback final : public RESLoad::AsyncLoadCallback::Target {
  public:
    ScriptLoadCallback(script::LuaFunction function, script::LuaTable self) {
        handle_.SetLuaHandle(std::move(function), std::move(self));
    }
    ~ScriptLoadCallback() override { handle_.Dispose(); }

    void Invoke(const std::string& name, Entry entry) override { handle_.Call(name, entry); }
    bool SameAs(const Target& other) const override {
        auto* same = dynamic_cast<const ScriptLoadCallback*>(&other);
        return same && same->handle_.LuaEquals(handle_.luaHandle(), handle_.luaTarger());
    }
    std::string Name() const override { return "<lua function>"; }

  private:
    CS2LuaCallbackHandle handle_;
};

void SetAsyncLoadCallback(RESLoad& self, script::LuaFunction function, script::LuaTable table) {
    if (function.empty()) {
        self.SetAsyncLoadCallback({});
        return;
    }
    self.SetAsyncLoadCallback(RESLoad::AsyncLoadCallback(
        std::make_shared<ScriptLoadCallback>(std::move(function), std::move(table))));
}
void SetAsyncLoadFunction(RESLoad& self, script::LuaFunction function) {
    SetAsyncLoadCallback(self, std::move(function), {});
}

// AsyncLoad and RemoveAsyncLoad without an error callback.
Entry AsyncLoadWithoutError(RESLoad& self, const std::string& name, const OnLoadFinish& finish) {
    return self.AsyncLoad(name, finish, {});
}
void RemoveAsyncLoadWithoutError(RESLoad& self, const std::string& name,
                                 const OnLoadFinish& finish) {
    self.RemoveAsyncLoad(name, finish, {});
}

// A scene handler of RESLoad is a script callback handle; scripts see it as its function.
template <CS2LuaCallbackHandle RESLoad::*Handle>
void BindHandleProperty(script::ClassBuilder<RESLoad>& builder, const char* name) {
    builder.Property(
        name, [](const RESLoad& self) { return (self.*Handle).luaHandle(); },
        [](RESLoad& self, script::LuaFunction function) {
            (self.*Handle).SetLuaHandle(std::move(function));
        });
}

// A callback constructor in the class table of its user: Tessel.X.Name(fn [, table]).
template <class Sig>
void BindCallbackConstructor(script::LuaState& state, const std::string& name) {
    script::ClassBuilder<engine::Callback<Sig>>(state, name)
        .CallHandler(
            [](script::LuaFunction function) { return script::MakeLuaCallback<Sig>(function); },
            [](script::LuaFunction function, script::LuaTable self) {
                return script::MakeLuaCallback<Sig>(function, self);
            })
        .Params({"func", "self"})
        .Doc("A callback calling func (as a method of self when given).")
        .template Method<&script::detail::DelegateCall<Sig>::Invoke>("Invoke")
        .Params({"value"})
        .Doc("Calls the callback.");
}

void BindConfiguration(script::LuaState& state) {
    script::ClassBuilder<ResourceType>(state, "Tessel.ResourceType")
        .Constructor<>()
        .Constant<ResourceType::BYTES>("BYTES")
        .Constant<ResourceType::TEXT>("TEXT")
        .Constant<ResourceType::AUDIO>("AUDIO")
        .Constant<ResourceType::GAMEOBJCT>("GAMEOBJCT")
        .Constant<ResourceType::SHADER>("SHADER")
        .Constant<ResourceType::TEXTURE>("TEXTURE")
        .Constant<ResourceType::TEXTURE_ATLAS>("TEXTURE_ATLAS");

    script::ClassBuilder<AssetManager>(state, "Tessel.AssetManager")
        .Constructor<>()
        .StaticReadOnly("PackageInternalResConfig",
                        [] { return AssetManager::PackageInternalResConfig(); });
}

void BindCache(script::LuaState& state) {
    using Objects = AssetInfo::ObjectList;
    script::ClassBuilder<AssetInfo>(state, "Tessel.AssetInfo")
        .Factory(
            [](const std::string& name, engine::AssetBundle* bundle) {
                return std::make_shared<AssetInfo>(name, bundle);
            },
            [](const std::string& name, const Objects& assets) {
                return std::make_shared<AssetInfo>(name, assets);
            })
        .Params({"name", "bundleOrAssets"})
        .Doc("A cache entry of a bundle, or of a list of assets.")
        .Method<&AssetInfo::AddRetainAsset>("AddRetainAsset")
        .Params({"tAsset"})
        .Doc("Makes this entry hold one reference on another (a dependency).")
        .Method<&AssetInfo::Unload>("Unload")
        .Params({"unloadAll"})
        .Doc("Unloads the bundle, and its loaded assets when true.")
        .Method("Contains",
                [](const AssetInfo& self, const std::string& name) { return self.Contains(name); })
        .Params({"assetName"})
        .Doc("Whether the bundle holds an asset of that name.")
        .Method<&AssetInfo::GetRetainCount>("GetRetainCount")
        .Doc("How many holders the entry has.")
        .Method<&AssetInfo::Retain>("Retain")
        .Doc("Adds one holder.")
        .Method<&AssetInfo::Release>("Release")
        .Doc("Drops one holder; at 0 the cache may unload it.")
        .Method(
            "LoadAsset",
            [](const AssetInfo& self, const std::string& name) { return self.LoadAsset(name); },
            [](const AssetInfo& self, const std::string& name, const script::TypeName& type) {
                return self.LoadAsset(name, AssetTypeOf(type));
            })
        .Params({"assetName", "type"})
        .Doc("Loads the named asset (of the class when given), or nil.")
        .Method(
            "LoadAssetAsync",
            [](const AssetInfo& self, const std::string& name) {
                return self.LoadAssetAsync(name);
            },
            [](const AssetInfo& self, const std::string& name, const script::TypeName& type) {
                return self.LoadAssetAsync(name, AssetTypeOf(type));
            })
        .Params({"assetName", "type"})
        .Doc("Starts loading the named asset, or nil.")
        .Method<&AssetInfo::LoadAllAsset>("LoadAllAsset")
        .Doc("Loads every asset of the bundle.")
        .Method(
            "FindAsset",
            [](const AssetInfo& self, const std::string& name) { return self.FindAsset(name); },
            [](const AssetInfo& self, const std::string& name, const script::TypeName& type) {
                return self.FindAsset(name, AssetTypeOf(type));
            })
        .Params({"assetName", "type"})
        .Doc("The loaded asset of that name (and class), or nil.")
        .ReadOnly<&AssetInfo::bundleName>("bundleName")
        .Doc("The bundle's name.")
        .Property<&AssetInfo::assetBundle, &AssetInfo::SetAssetBundle>("assetBundle")
        .ReadOnly<&AssetInfo::asset>("asset")
        .Doc("The bundle's main asset.")
        .ReadOnly<&AssetInfo::assetList>("assetList");
    script::MakeShared<AssetInfo>(state);

    using Base = Singleton<ResourceCacheManager>;
    script::ClassBuilder<Base>(state, "Tessel.Singleton_Tessel_ResourceCacheManager")
        .StaticReadOnly<&Base::Instance>("Instance")
        .StaticReadOnly<&Base::Exists>("Exists");

    script::ClassBuilder<ResourceCacheManager>(state, "Tessel.ResourceCacheManager")
        .Base<Base>()
        .Constructor<>()
        .Method("GetAssetByName", [](const ResourceCacheManager& self,
                                     const std::string& name) { return self.GetAssetByName(name); })
        .Params({"pName"})
        .Doc("The cached entry of that bundle, or nil.")
        .Method<&ResourceCacheManager::SetAsst>("SetAsst")
        .Params({"pAsset"})
        .Doc("Adds an entry to the cache.")
        .Method<&ResourceCacheManager::Check>("Check")
        .Doc("Unloads every entry nobody holds.")
        .Method<&ResourceCacheManager::RetainCout>("RetainCout")
        .Doc("One line per cached bundle with its holder count.");
}

void BindLoader(script::LuaState& state) {
    engine::ComponentRegistry::Register<RESLoad>(RESLoad::kTypeName);

    using Base = SingletonComponent<RESLoad>;
    script::ClassBuilder<Base>(state, "Tessel.SingletonComponent_Tessel_RESLoad")
        .Base<engine::Component>()
        .StaticReadOnly<&Base::Instance>("Instance")
        .StaticReadOnly<&Base::Exists>("Exists");

    script::ClassBuilder<RESLoad> builder(state, RESLoad::kTypeName);
    builder.Base<Base>()
        .Method<&RESLoad::Load>("Load")
        .Params({"pAbName"})
        .Doc("Loads a bundle and its dependencies now; nil when it cannot.")
        .Method<&SetAsyncLoadFunction, &SetAsyncLoadCallback>("SetAsyncLoadCallback")
        .Params({{"fn", {"self: table?", "pAbName: string", "asset: Tessel.AssetInfo?"}}, "table"})
        .Doc("Sets the script callback every finished script load reaches.")
        .Method<&RESLoad::LuaAsyncLoad>("LuaAsyncLoad")
        .Params({"pAbName"})
        .Doc(
            "Loads a bundle in the background; the result reaches the SetAsyncLoadCallback "
            "function.")
        .Method<&AsyncLoadWithoutError, &RESLoad::AsyncLoad>("AsyncLoad")
        .Params({"pAbName", "pFinish", "pError"})
        .Doc(
            "Loads a bundle in the background and calls pFinish (or pError); the entry at once "
            "when cached.")
        .Method<&RemoveAsyncLoadWithoutError, &RESLoad::RemoveAsyncLoad>("RemoveAsyncLoad")
        .Params({"pAbName", "pFinish", "pError"})
        .Doc("Withdraws these callbacks from a pending load.")
        .Static<&RESLoad::GetPath>("GetPath")
        .Params({"pAbName"})
        .Doc("The bundle's path for a name.")
        .StaticProperty(
            "MAX_LOAD", [] { return RESLoad::MAX_LOAD; },
            [](int value) { RESLoad::MAX_LOAD = value; })
        .StaticProperty(
            "EDITOR_SUE_AB", [] { return RESLoad::EDITOR_SUE_AB; },
            [](bool value) { RESLoad::EDITOR_SUE_AB = value; });
    BindHandleProperty<&RESLoad::LoadScendFinishHandler>(builder, "LoadScendFinishHandler");
    BindHandleProperty<&RESLoad::LoadScendProgressHandler>(builder, "LoadScendProgressHandler");

    script::ClassBuilder<AssetsAsyncLoader>(state, "Tessel.AssetsAsyncLoader")
        .Constructor<>()
        .Method<&AssetsAsyncLoader::checkDone>("checkDone")
        .Method<&AssetsAsyncLoader::Load>("Load")
        .Params({"pAbName"})
        .Method<&AssetsAsyncLoader::Dispose>("Dispose")
        .ReadOnly<&AssetsAsyncLoader::asset>("asset");
}

void BindRequests(script::LuaState& state) {
    script::ClassBuilder<AssetLoadHandler>(state, "Tessel.AssetLoadHandler")
        .Factory([](const std::string& name, const OnLoadFinish& finish, const OnLoadError& error) {
            return std::make_shared<AssetLoadHandler>(name, finish, error);
        })
        .Params({"name", "finish", "error"})
        .Doc("A pair of load callbacks for a bundle.")
        .Method<&AssetLoadHandler::EqualsHandler>("EqualsHandler")
        .Params({"finish", "error"})
        .Doc("Whether it holds these callbacks.")
        .Method<&AssetLoadHandler::Excute>("Excute")
        .Params({"pABInfo"})
        .Doc("Calls the finish callback with the entry.")
        .Method<&AssetLoadHandler::ExcuteError>("ExcuteError")
        .Params({"pName"})
        .Doc("Calls the error callback with the bundle's name.")
        .Method<&AssetLoadHandler::Dispose>("Dispose")
        .ReadOnly<&AssetLoadHandler::assetName>("assetName")
        .ReadOnly<&AssetLoadHandler::IsDispose>("IsDispose");
    script::MakeShared<AssetLoadHandler>(state);
    BindCallbackConstructor<void(Entry)>(state, "Tessel.AssetLoadHandler.OnLoadFinish");
    BindCallbackConstructor<void(const std::string&)>(state, "Tessel.AssetLoadHandler.OnLoadError");

    script::ClassBuilder<AssetLoadRequest>(state, "Tessel.AssetLoadRequest")
        .Constructor<std::string>()
        .Params({"pAbName"})
        .Doc("The pending load of a bundle.")
        .Method<&AssetLoadRequest::addHanlder>("addHanlder")
        .Params({"pFinish", "pError"})
        .Doc("Adds a caller's callbacks.")
        .Method<&AssetLoadRequest::RemoveHandler>("RemoveHandler")
        .Params({"pFinish", "pError"})
        .Doc("Withdraws a caller's callbacks.")
        .Method<&AssetLoadRequest::Remove>("Remove")
        .Params({"handler"})
        .Doc("Withdraws a handler.")
        .Method<&AssetLoadRequest::Finish>("Finish")
        .Params({"pName", "pABInfo"})
        .Doc(
            "Ends the load: calls every finish callback, or every error callback without an entry.")
        .Method<&AssetLoadRequest::reset>("reset")
        .Method<&AssetLoadRequest::dispose>("dispose")
        .ReadOnly<&AssetLoadRequest::assetName>("assetName");

    script::ClassBuilder<AssetRequest>(state, "Tessel.AssetRequest")
        .Constructor<>()
        .Field<&AssetRequest::Name>("Name")
        .Field<&AssetRequest::asc>("asc");
}

void BindSwaps(script::LuaState& state) {
    engine::ComponentRegistry::Register<FacetChaneResorce>(FacetChaneResorce::kTypeName);
    engine::ComponentRegistry::Register<FacetChangeImage>(FacetChangeImage::kTypeName);
    engine::ComponentRegistry::Register<FacetChangeRawImage>(FacetChangeRawImage::kTypeName);
    engine::ComponentRegistry::Register<AudioPlayer>(AudioPlayer::kTypeName);
    engine::ComponentRegistry::Register<AudioManager>(AudioManager::kTypeName);

    script::ClassBuilder<FacetChaneResorce>(state, FacetChaneResorce::kTypeName)
        .Base<engine::Component>()
        .Method<&FacetChaneResorce::Load>("Load")
        .Params({"pAbName"})
        .Doc("Shows the resource of a bundle now.")
        .Method<&FacetChaneResorce::AsyncLoad>("AsyncLoad")
        .Params({"pAbName", "pFinish", "pError"})
        .Doc("Shows the resource of a bundle once it is loaded.");
    script::ClassBuilder<FacetChangeImage>(state, FacetChangeImage::kTypeName)
        .Base<FacetChaneResorce>()
        .Method<&FacetChangeImage::Set>("Set")
        .Params({"pName"})
        .Doc("Shows the sprite of that bundle.");
    script::ClassBuilder<FacetChangeRawImage>(state, FacetChangeRawImage::kTypeName)
        .Base<FacetChaneResorce>();
    script::ClassBuilder<AudioPlayer>(state, AudioPlayer::kTypeName)
        .Base<FacetChaneResorce>()
        .Method<&AudioPlayer::GetAudioSource>("GetAudioSource")
        .Doc("The audio source it plays through.")
        .Method<&AudioPlayer::IsLoading>("IsLoading")
        .Doc("Whether its clip is still loading.")
        .Method<&AudioPlayer::GetBundleName>("GetBundleName");

    using Base = SingletonComponent<AudioManager>;
    script::ClassBuilder<Base>(state, "Tessel.SingletonComponent_Tessel_AudioManager")
        .Base<engine::Component>()
        .StaticReadOnly<&Base::Instance>("Instance")
        .StaticReadOnly<&Base::Exists>("Exists");
    script::ClassBuilder<AudioManager>(state, AudioManager::kTypeName)
        .Base<Base>()
        .Method<&AudioManager::PlayMusic>("PlayMusic")
        .Params({"pName"})
        .Doc("Plays a bundle's clip as the looping music.")
        .Method<&AudioManager::StopMusic>("StopMusic")
        .Doc("Stops the music.")
        .Method<&AudioManager::SetMusicVolume>("SetMusicVolume")
        .Params({"volume"})
        .Doc("Sets the music volume, 0 to 1.")
        .Method<&AudioManager::GetMusicVolume>("GetMusicVolume")
        .Doc("The music volume.")
        .Method<&AudioManager::SetSoulVolume>("SetSoulVolume")
        .Params({"volume"})
        .Doc("Sets the sound-effect volume, 0 to 1.")
        .Method<&AudioManager::GetSoulVolume>("GetSoulVolume")
        .Doc("The sound-effect volume.")
        .Method<&AudioManager::PlaySoul>("PlaySoul")
        .Params({"pName"})
        .Doc("Plays a bundle's clip as a sound effect.")
        .Method<&AudioManager::CreateAudioSource>("CreateAudioSource")
        .Params({"pName"})
        .Doc("Makes an audio source playing a bundle's clip.");
}

}  // namespace

void BindAssets(script::LuaState& state) {
    script::NameCallbackParams<void(Entry)>(state, {"asset"});
    script::NameCallbackParams<void(const std::string&)>(state, {"pAbName"});
    BindConfiguration(state);
    BindCache(state);
    BindLoader(state);
    BindRequests(state);
    BindSwaps(state);
}

}  // namespace Tessel::bindings
