// Tessel.HotUpdate (the update layer's script face) and Tessel.HotUpdateInfo, what its
// Check reports. Calls that answer with a value and an error text return both (nil for
// the one that is absent); none raises.

#include <lua.hpp>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "bridge/bindings/Registrations.h"
#include "platform/script/Binding.h"
#include "platform/script/Delegates.h"
#include "update/HotUpdate.h"
#include "update/UpdateCrypto.h"

namespace Tessel::bindings {
namespace {

using Result = HotUpdate::Result;

int Push(lua_State* L, const std::optional<std::string>& value,
         const std::optional<std::string>& error) {
    if (value)
        lua_pushlstring(L, value->data(), value->size());
    else
        lua_pushnil(L);
    if (error)
        lua_pushlstring(L, error->data(), error->size());
    else
        lua_pushnil(L);
    return 2;
}

int Push(lua_State* L, const Result& result) {
    lua_pushboolean(L, result.first);
    if (result.second)
        lua_pushlstring(L, result.second->data(), result.second->size());
    else
        lua_pushnil(L);
    return 2;
}

HotUpdate* Service(lua_State* L) {
    HotUpdate* service = HotUpdate::Instance();
    if (service == nullptr) {
        lua_pushnil(L);
        lua_pushstring(L, "the update layer has not started");
    }
    return service;
}

int Apply(lua_State* L) {
    HotUpdate* service = Service(L);
    return service ? Push(L, service->Apply()) : 2;
}

int Restart(lua_State* L) {
    HotUpdate* service = Service(L);
    return service ? Push(L, service->Restart()) : 2;
}

// The absolute path of argument 1 inside the persistent directory, or pushes nil and the
// error and gives nullopt.
std::optional<std::string> PathArgument(lua_State* L, HotUpdate& service) {
    const char* path = lua_type(L, 1) == LUA_TSTRING ? lua_tostring(L, 1) : nullptr;
    const auto full = path ? service.PersistentPath(path) : std::nullopt;
    if (!full)
        Push(L, std::nullopt, std::string("the path must stay inside the persistent directory"));
    return full;
}

template <std::optional<std::string> (*Digest)(const std::string&)>
int DigestOf(lua_State* L) {
    HotUpdate* service = Service(L);
    if (!service)
        return 2;
    const auto path = PathArgument(L, *service);
    if (!path)
        return 2;
    const auto digest = Digest(*path);
    return Push(L, digest,
                digest ? std::nullopt : std::optional<std::string>("cannot read the file"));
}

// Files below tessel-update/ are the layer's record of what boots.
bool IsUpdateLayerFile(const std::string& path, const HotUpdate& service) {
    const update::UpdateStore* store = service.store();
    if (!store)
        return false;
    std::error_code error;
    const auto root = std::filesystem::weakly_canonical(store->root(), error);
    const auto full = std::filesystem::weakly_canonical(path, error);
    const auto [end, unused] = std::mismatch(root.begin(), root.end(), full.begin(), full.end());
    return end == root.end();
}

int Delete(lua_State* L) {
    HotUpdate* service = Service(L);
    if (!service)
        return 2;
    const auto path = PathArgument(L, *service);
    if (!path)
        return 2;
    if (IsUpdateLayerFile(*path, *service))
        return Push(L, Result{false, std::string("the update layer's own files are not deleted")});
    std::error_code error;
    if (std::filesystem::is_directory(*path, error))
        return Push(L, Result{false, std::string("only files are deleted")});
    const bool removed = std::filesystem::remove(*path, error);
    if (error)
        return Push(L, Result{false, error.message()});
    return Push(
        L, Result{removed, removed ? std::nullopt : std::optional<std::string>("no such file")});
}

void Download(HotUpdate::DoneCallback done, HotUpdate::ProgressCallback progress) {
    if (HotUpdate* service = HotUpdate::Instance())
        service->Download(std::move(done), std::move(progress));
    else
        done(false, std::string("the update layer has not started"));
}
void DownloadWithoutProgress(HotUpdate::DoneCallback done) {
    Download(std::move(done), {});
}

}  // namespace

void BindHotUpdate(script::LuaState& state) {
    script::NameCallbackParams<void(std::optional<HotUpdateInfo>, std::optional<std::string>)>(
        state, {"info", "error"});
    script::NameCallbackParams<void(bool, std::optional<std::string>)>(state, {"ok", "error"});
    script::NameCallbackParams<void(float)>(state, {"progress"});
    script::ClassBuilder<HotUpdateInfo>(state, "Tessel.HotUpdateInfo")
        .ReadOnlyField<&HotUpdateInfo::version>("version")
        .ReadOnlyField<&HotUpdateInfo::baseVersion>("baseVersion")
        .ReadOnlyField<&HotUpdateInfo::bytes>("bytes")
        .ReadOnlyField<&HotUpdateInfo::files>("files");

    script::LibraryBuilder(state, "Tessel.HotUpdate")
        .Function("Check",
                  [](const std::string& url, HotUpdate::CheckCallback callback) {
                      if (HotUpdate* service = HotUpdate::Instance())
                          service->Check(url, std::move(callback));
                      else
                          callback(std::nullopt, std::string("the update layer has not started"));
                  })
        .Params({"manifestUrl", "callback"})
        .Function<&Download, &DownloadWithoutProgress>("Download")
        .Params({"callback", "progress"})
        .Raw("Apply", Apply)
        .Raw("Restart", Restart)
        .Function("MarkBootOk",
                  [] {
                      if (HotUpdate* service = HotUpdate::Instance())
                          service->MarkBootOk();
                  })
        .ReadOnly("version",
                  [] { return HotUpdate::Instance() ? HotUpdate::Instance()->version() : 0; })
        .ReadOnly(
            "packagedVersion",
            [] { return HotUpdate::Instance() ? HotUpdate::Instance()->packagedVersion() : 0; })
        .Raw("Sha256", DigestOf<update::Sha256OfFile>)
        .Raw("Md5", DigestOf<update::Md5OfFile>)
        .Raw("Delete", Delete);
}

}  // namespace Tessel::bindings
