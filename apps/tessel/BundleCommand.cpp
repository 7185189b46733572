// tessel bundle build SRC OUT: builds the bundles listed in SRC/bundles.json from the
// source files below SRC, writes each to OUT/<file> and the matching resource
// configuration to OUT/resconfig.jz.
// tessel bundle ls BUNDLE: lists a bundle file's entries.
//
// bundles.json:
//   {"version": 1,
//    "bundles": {"ui/hero": {"file": "ui/hero.ab", "isPackage": true,
//                            "dependencies": ["ui/frame"],
//                            "assets": [{"name": "hero", "type": "Texture2D", "file": "hero.png"},
//                                       {"name": "heroSprite", "type": "Sprite",
//                                        "json": {"texture": "hero"}}]}}}
// "file" defaults to the bundle's name, "isPackage" to true, "dependencies" to none. An
// asset's payload is its source file ("file") or the JSON text of "json". Every payload
// is decoded as its type, each sprite must draw from a texture of its own bundle, and
// each override controller must override clips of a controller of its own bundle, and each
// object container of a prefab or scene must name objects of its own tree, before
// anything is written. A member not listed here is refused with its path
// (`bundles."ui/hero".asets: unknown member`): a misspelt one would be ignored otherwise.
// Sprite, prefab and scene descriptions are read the same way, down to each component's
// type and properties (DescriptionCheck.h), with the line of the member at fault.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "apps/tessel/Commands.h"
#include "apps/tessel/DescriptionCheck.h"
#include "apps/tessel/JsonLines.h"
#include "assets/ResVersion.h"
#include "core/FileHelper.h"
#include "core/MD5Helper.h"
#include "platform/assets/AnimationClip.h"
#include "platform/assets/AssetDecoders.h"
#include "platform/assets/BundleFile.h"
#include "platform/assets/BundleWriter.h"
#include "sceneutil/SceneObjectContainer.h"

namespace tessel_tool {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

constexpr const char kManifestName[] = "bundles.json";
constexpr const char kConfigName[] = "resconfig.jz";

struct BuildOptions {
    std::string sourceDir;
    std::string outputDir;
};

struct BundleSpec {
    std::string name;
    Tessel::ResInfo info;
    Json assets;
};

std::runtime_error ManifestError(const std::string& where, const std::string& what) {
    return std::runtime_error(std::string(kManifestName) + ": " + where + ": " + what);
}

// A relative path that stays below its root: no root name, no "..", not empty.
fs::path ContainedPath(const std::string& text, const std::string& where) {
    const fs::path path = fs::path(text).lexically_normal();
    if (text.empty() || path.is_absolute() || path.has_root_name() || path.empty() ||
        *path.begin() == "..")
        throw ManifestError(where, "\"" + text + "\" is not a relative path inside its directory");
    return path;
}

// Refuses members of `object` outside `known`, naming the first by its path below `where`.
void RefuseUnknownMembers(const Json& object, std::initializer_list<std::string_view> known,
                          const std::string& where) {
    for (const auto& [member, value] : object.items()) {
        if (std::find(known.begin(), known.end(), member) == known.end())
            throw std::runtime_error(std::string(kManifestName) + ": " + where +
                                     (where.empty() ? "" : ".") + member + ": unknown member");
    }
}

std::string BundlePath(const std::string& name) {
    return "bundles.\"" + name + "\"";
}

// The member of `object`, or `fallback` when absent; one of another type is refused with
// its path ("bundles."ui".isPackage: type must be boolean, but is string").
template <class T>
T MemberOr(const Json& object, const char* member, T fallback, const std::string& where) {
    try {
        return object.value(member, std::move(fallback));
    } catch (const Json::exception& error) {
        std::string what = error.what();
        if (const std::size_t end = what.find("] "); what.starts_with("[json.") && end != what.npos)
            what.erase(0, end + 2);
        throw std::runtime_error(std::string(kManifestName) + ": " + where + "." + member + ": " +
                                 what);
    }
}

struct Manifest {
    Json json;
    std::map<std::string, int> lines;  // by JSON pointer, for messages
};

Manifest ReadManifest(const fs::path& path) {
    const std::optional<Bytes> bytes = Tessel::FileHelper::ReadAllBytes(path.string(), false);
    if (!bytes)
        throw std::runtime_error("cannot read " + path.string());
    const std::string text(bytes->begin(), bytes->end());
    try {
        return {Json::parse(text), JsonLines(text)};
    } catch (const Json::exception& error) {
        throw std::runtime_error(path.string() + ": " + error.what());
    }
}

// A sprite, prefab or scene description with a member, component type or property the
// engine does not know is refused with its path and line: in bundles.json for an inline
// "json", in the source file for a "file".
void CheckDescription(const std::string& type, const Json& asset, const Bytes& payload,
                      const std::string& where, const std::string& pointer,
                      const std::map<std::string, int>& manifestLines) {
    if (type != "Sprite" && type != "Prefab" && type != "SceneAsset")
        return;
    const std::string text(payload.begin(), payload.end());
    const std::optional<DescriptionFault> fault =
        FindDescriptionFault(type, Json::parse(text, nullptr, false));
    if (!fault)
        return;
    const auto lineOf = [](const std::map<std::string, int>& lines, const std::string& at) {
        const auto found = lines.find(at);
        return found == lines.end() ? std::string() : ":" + std::to_string(found->second);
    };
    if (asset.contains("json"))
        throw std::runtime_error(std::string(kManifestName) +
                                 lineOf(manifestLines, pointer + "/json" + fault->pointer) + ": " +
                                 where + ".json" + fault->path + ": " + fault->what);
    throw std::runtime_error(
        asset["file"].get<std::string>() + lineOf(JsonLines(text), fault->pointer) + ": " +
        (fault->path.empty() ? "" : fault->path.substr(1) + ": ") + fault->what + " (" +
        std::string(kManifestName) + ": " + where + ".file)");
}

BundleSpec ParseBundle(const std::string& name, const Json& entry) {
    const std::string where = "bundle \"" + name + "\"";
    if (!entry.is_object())
        throw ManifestError(where, "must be an object");
    RefuseUnknownMembers(entry, {"file", "isPackage", "dependencies", "assets"}, BundlePath(name));
    BundleSpec bundle{name, {}, entry.value("assets", Json::array())};
    bundle.info.abName = MemberOr(entry, "file", name, BundlePath(name));
    bundle.info.isPackage = MemberOr(entry, "isPackage", true, BundlePath(name));
    bundle.info.dependencies =
        MemberOr(entry, "dependencies", std::vector<std::string>{}, BundlePath(name));
    ContainedPath(bundle.info.abName, where);
    if (!bundle.assets.is_array())
        throw ManifestError(where, "\"assets\" must be an array");
    if (bundle.assets.empty())
        throw ManifestError(where, "a bundle needs at least one asset in \"assets\"");
    for (std::size_t i = 0; i < bundle.assets.size(); ++i)
        if (bundle.assets[i].is_object())
            RefuseUnknownMembers(bundle.assets[i], {"name", "type", "file", "json"},
                                 BundlePath(name) + ".assets[" + std::to_string(i) + "]");
    return bundle;
}

// Every dependency names a listed bundle and no chain of dependencies comes back to
// where it started (a load would never end).
void CheckDependencies(const std::map<std::string, BundleSpec>& bundles) {
    enum class Mark { Visiting, Done };
    std::map<std::string, Mark> marks;
    std::function<void(const std::string&)> visit = [&](const std::string& name) {
        if (auto mark = marks.find(name); mark != marks.end()) {
            if (mark->second == Mark::Visiting)
                throw ManifestError("bundle \"" + name + "\"", "its dependencies form a cycle");
            return;
        }
        marks[name] = Mark::Visiting;
        for (const std::string& dependency : bundles.at(name).info.dependencies) {
            if (!bundles.contains(dependency))
                throw ManifestError("bundle \"" + name + "\"",
                                    "unknown dependency \"" + dependency + "\"");
            visit(dependency);
        }
        marks[name] = Mark::Done;
    };
    for (const auto& [name, bundle] : bundles)
        visit(name);
}

std::map<std::string, BundleSpec> ParseManifest(const Json& manifest, int& version) {
    if (!manifest.is_object() || !manifest.contains("bundles") || !manifest["bundles"].is_object())
        throw ManifestError("top level", "needs an object \"bundles\"");
    RefuseUnknownMembers(manifest, {"version", "bundles"}, "");
    const Json& versionJson = manifest.value("version", Json(0));
    if (!versionJson.is_number_integer())
        throw ManifestError("top level", "\"version\" must be an integer");
    version = versionJson.get<int>();
    std::map<std::string, BundleSpec> bundles;
    std::set<std::string> files;
    for (const auto& [name, entry] : manifest["bundles"].items()) {
        BundleSpec bundle = ParseBundle(name, entry);
        if (!files.insert(fs::path(bundle.info.abName).lexically_normal().string()).second)
            throw ManifestError("bundle \"" + name + "\"",
                                "file \"" + bundle.info.abName + "\" is used twice");
        bundles.emplace(name, std::move(bundle));
    }
    CheckDependencies(bundles);
    return bundles;
}

Bytes AssetPayload(const Json& asset, const fs::path& sourceDir, const std::string& where) {
    if (asset.contains("json"))
        return [](const std::string& text) {
            return Bytes(text.begin(), text.end());
        }(asset["json"].dump());
    if (!asset.contains("file") || !asset["file"].is_string())
        throw ManifestError(where, "needs \"file\" or \"json\"");
    const fs::path path = sourceDir / ContainedPath(asset["file"].get<std::string>(), where);
    std::optional<Bytes> bytes = Tessel::FileHelper::ReadAllBytes(path.string(), false);
    if (!bytes)
        throw ManifestError(where, "cannot read " + path.string());
    return std::move(*bytes);
}

// A sprite draws from a texture of its own bundle; one naming anything else would load as
// nothing on the device.
void CheckSpriteTextures(const BundleSpec& bundle, const std::map<std::string, std::string>& types,
                         const std::map<std::string, Bytes>& sprites) {
    for (const auto& [name, payload] : sprites) {
        const Json sprite = Json::parse(payload.begin(), payload.end(), nullptr, false);
        const Json texture = sprite.is_object() ? sprite.value("texture", Json()) : Json();
        const auto found =
            texture.is_string() ? types.find(texture.get<std::string>()) : types.end();
        if (found == types.end() || found->second != "Texture2D")
            throw ManifestError("bundle \"" + bundle.name + "\", sprite \"" + name + "\"",
                                "\"texture\" must name a Texture2D of the same bundle");
    }
}

// An override controller's base is a controller of its own bundle that has every clip
// it replaces; anything else would load as nothing on the device.
void CheckControllerBases(const BundleSpec& bundle,
                          const std::map<std::string, Bytes>& controllers) {
    for (const auto& [name, payload] : controllers) {
        const auto description = engine::ParseControllerDescription(payload);
        if (!description.controller || description.controller->base.empty())
            continue;
        const std::string where = "bundle \"" + bundle.name + "\", controller \"" + name + "\"";
        const auto base = controllers.find(description.controller->base);
        if (base == controllers.end())
            throw ManifestError(where,
                                "\"base\" must name an AnimatorController of the same bundle");
        const auto baseDescription = engine::ParseControllerDescription(base->second);
        std::set<std::string> clips;
        if (baseDescription.controller)
            for (const auto& clip : baseDescription.controller->clips)
                clips.insert(clip.name);
        for (const auto& [replaced, clip] : description.controller->overrides)
            if (!clips.count(replaced))
                throw ManifestError(where, "its base has no clip \"" + replaced + "\"");
    }
}

// The described node at a container entry's path below `node` (a child's name per step, "."
// for the node itself); nullptr when there is none.
const Json* DescribedNodeAt(const Json& node, const std::string& path) {
    if (path == ".")
        return &node;
    const Json* at = &node;
    std::size_t begin = 0;
    while (at && begin <= path.size()) {
        const std::size_t end = std::min(path.find('/', begin), path.size());
        const std::string step = path.substr(begin, end - begin);
        const Json* next = nullptr;
        const auto children = at->find("children");
        if (children != at->end() && children->is_array())
            for (const Json& child : *children)
                if (child.is_object() && child.value("name", std::string("SceneObject")) == step) {
                    next = &child;
                    break;
                }
        at = next;
        begin = end + 1;
    }
    return at;
}

// Every object container's authored entries are well formed and name objects of the
// described tree, so a prefab never wakes with references to nothing.
void CheckContainerEntries(const Json& node, const std::string& where) {
    if (!node.is_object())
        return;
    for (const Json& component : node.value("components", Json::array())) {
        if (!component.is_object() ||
            component.value("type", std::string()) != Tessel::SceneObjectContainer::kTypeName)
            continue;
        const Json properties = component.value("properties", Json::object());
        if (!properties.is_object() || !properties.contains("objectArray"))
            continue;
        const Json& value = properties["objectArray"];
        const std::string text = value.is_string() ? value.get<std::string>() : value.dump();
        std::vector<Tessel::ContainerEntry> entries;
        std::string error;
        const std::string place =
            where + ", node \"" + node.value("name", std::string("SceneObject")) + "\"";
        if (!Tessel::ParseContainerEntries(text, entries, error))
            throw ManifestError(place, error);
        for (const auto& entry : entries)
            for (const std::string& path : {entry.sceneObjectPath, entry.objPath})
                if (!path.empty() && !DescribedNodeAt(node, path))
                    throw ManifestError(place, "container entry \"" + entry.name +
                                                   "\" names no object at \"" + path + "\"");
    }
    for (const Json& child : node.value("children", Json::array()))
        CheckContainerEntries(child, where);
}

void CheckContainers(const std::string& type, const Bytes& payload, const std::string& where) {
    if (type != "Prefab" && type != "SceneAsset")
        return;
    const Json parsed = Json::parse(payload.begin(), payload.end(), nullptr, false);
    if (type == "Prefab")
        CheckContainerEntries(parsed, where);
    else if (parsed.is_object())
        for (const Json& root : parsed.value("objects", Json::array()))
            CheckContainerEntries(root, where);
}

// The bundle's bytes, each payload checked by the decoder of its type.
Bytes BuildBundle(const BundleSpec& bundle, const fs::path& sourceDir,
                  const std::map<std::string, int>& manifestLines) {
    engine::BundleWriter writer;
    std::map<std::string, std::string> types;
    std::map<std::string, Bytes> sprites;
    std::map<std::string, Bytes> controllers;
    for (std::size_t i = 0; i < bundle.assets.size(); ++i) {
        const Json& asset = bundle.assets[i];
        // Named by its place and name: its JSON may be a whole payload.
        std::string where = BundlePath(bundle.name) + ".assets[" + std::to_string(i) + "]";
        if (!asset.is_object() || !asset.contains("name") || !asset["name"].is_string() ||
            !asset.contains("type") || !asset["type"].is_string())
            throw ManifestError(where, "needs a string \"name\" and \"type\"");
        const std::string name = asset["name"];
        where += " (\"" + name + "\")";
        const std::string type = asset["type"];
        const engine::AssetDecoder* decoder = engine::FindAssetDecoder(type);
        if (decoder == nullptr)
            throw ManifestError(where + ".type", "unknown type \"" + type + "\"");
        const Bytes payload = AssetPayload(asset, sourceDir, where);
        try {
            decoder->prepare(name, payload);
            writer.Add(name, type, payload);
        } catch (const std::exception& error) {
            const std::string member = asset.contains("json") ? "json" : "file";
            throw ManifestError(where + "." + member, error.what());
        }
        CheckContainers(type, payload, where);
        CheckDescription(
            type, asset, payload, where,
            "/bundles/" + JsonPointerToken(bundle.name) + "/assets/" + std::to_string(i),
            manifestLines);
        types.emplace(name, type);
        if (type == "Sprite")
            sprites.emplace(name, payload);
        if (type == "AnimatorController")
            controllers.emplace(name, payload);
    }
    CheckSpriteTextures(bundle, types, sprites);
    CheckControllerBases(bundle, controllers);
    return writer.Build();
}

void Build(const BuildOptions& options) {
    const fs::path sourceDir = options.sourceDir;
    const fs::path outputDir = options.outputDir;
    Tessel::ResVersion config;
    const Manifest manifest = ReadManifest(sourceDir / kManifestName);
    const std::map<std::string, BundleSpec> bundles = ParseManifest(manifest.json, config.version);
    // Everything is built and checked before the first file is written.
    std::map<std::string, Bytes> built;
    for (const auto& [name, bundle] : bundles)
        built.emplace(name, BuildBundle(bundle, sourceDir, manifest.lines));
    for (const auto& [name, bundle] : bundles) {
        const Bytes& bytes = built.at(name);
        Tessel::FileHelper::WriteAllBytes((outputDir / bundle.info.abName).string(), bytes, false);
        Tessel::ResInfo info = bundle.info;
        info.hash = Tessel::MD5Helper::HashBytes(bytes);
        config.bundles.emplace(name, std::move(info));
        std::cout << name << " -> " << (outputDir / bundle.info.abName).string() << " ("
                  << bundle.assets.size() << " assets, " << bytes.size() << " bytes)\n";
    }
    Tessel::FileHelper::WriteJsonObj((outputDir / kConfigName).string(), config, true, false);
    std::cout << "wrote " << (outputDir / kConfigName).string() << " with " << bundles.size()
              << " bundles\n";
}

void List(const std::string& path) {
    engine::BundleFile::ParseResult result = engine::BundleFile::ReadFile(path);
    if (!result.file)
        throw std::runtime_error(path + ": " + result.error);
    std::printf("%-32s %-12s %10s  %s\n", "name", "type", "bytes", "crc32");
    for (const engine::BundleEntry& entry : result.file->entries())
        std::printf("%-32s %-12s %10u  %08x\n", entry.name.c_str(), entry.type.c_str(), entry.size,
                    entry.crc32);
}

}  // namespace

void BuildBundles(const std::string& sourceDir, const std::string& outputDir) {
    Build({sourceDir, outputDir});
}

void AddBundleCommand(CLI::App& app) {
    CLI::App* bundle = app.add_subcommand("bundle", "Build and list asset bundles");
    bundle->require_subcommand(1);

    auto build = std::make_shared<BuildOptions>();
    CLI::App* buildCommand = bundle->add_subcommand(
        "build", "Build the bundles of SRC/bundles.json and the resource configuration");
    buildCommand->add_option("SRC", build->sourceDir, "Directory of bundles.json and the sources")
        ->required()
        ->check(CLI::ExistingDirectory);
    buildCommand->add_option("OUT", build->outputDir, "Directory for the bundles and resconfig.jz")
        ->required();
    buildCommand->callback([build] { Build(*build); });

    auto path = std::make_shared<std::string>();
    CLI::App* listCommand = bundle->add_subcommand("ls", "List the entries of a bundle file");
    listCommand->add_option("BUNDLE", *path, "Bundle file")->required()->check(CLI::ExistingFile);
    listCommand->callback([path] { List(*path); });
}

}  // namespace tessel_tool
