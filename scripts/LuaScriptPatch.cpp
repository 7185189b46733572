// Patches between script packages: changed and added entries in full, a deletion
// marker (uncompressed length 0, no data) for each removed one.

#include "core/TesselDebug.h"
#include "scripts/LuaScript.h"

namespace Tessel {
namespace {

// The length keeps its default of 0, which is what isDeletionMarker tests. The hash is filled to
// the 32 characters of a normal entry's digest, although there is no data to digest.
LuaFileInfo DeletionMarker(const std::string& name) {
    LuaFileInfo marker;
    marker.name = name;
    marker.hash = std::string(32, '0');
    return marker;
}

std::string SizeLine(const LuaFileInfo& info) {
    return "+" + info.name + " size=" + std::to_string(info.uncompressLength) + "\n";
}

}  // namespace

LuaScript LuaScript::MakePatch(const LuaScript& oldZip, const LuaScript& newZip) {
    std::string summary = "MakePatch version=" + std::to_string(newZip.scriptVersion_) + "\n";
    LuaScript patch(newZip.key_);
    patch.scriptVersion_ = newZip.scriptVersion_;
    for (const auto& [name, info] : newZip.fileDict_) {
        const auto old = oldZip.fileDict_.find(name);
        // Equal hashes mean the entry is left out. With old {a:1, b:2, c:3} and new {a:1, b:5,
        // d:4}, this loop takes b and d, and the next one adds a marker for c.
        if (old != oldZip.fileDict_.end() && old->second.hash == info.hash) {
            continue;
        }
        patch.fileDict_.emplace(name, info);
        summary += SizeLine(info);
    }
    for (const auto& entry : oldZip.fileDict_) {
        const std::string& name = entry.first;
        // Only names absent from newZip get here, so a marker cannot collide with an entry added
        // above.
        if (!newZip.fileDict_.contains(name)) {
            patch.fileDict_.emplace(name, DeletionMarker(name));
            summary += "-" + name + "\n";
        }
    }
    TesselDebug::Log(summary);
    return patch;
}

bool LuaScript::MergePatch(const LuaScript& patch) {
    // Checked before anything changes: at version 5, patches 4 and 5 are refused and patch 6 is
    // applied.
    if (scriptVersion_ >= patch.scriptVersion_) {
        TesselDebug::LogError(
            "Script Merge Error! ScriptVersion=" + std::to_string(scriptVersion_) +
            " PatchVersion=" + std::to_string(patch.scriptVersion_));
        return false;
    }
    scriptVersion_ = patch.scriptVersion_;
    std::string summary = "合并补丁 version=" + std::to_string(patch.scriptVersion_) + "\n";
    for (const auto& [name, info] : patch.fileDict_) {
        if (!info.isDeletionMarker()) {
            fileDict_.insert_or_assign(name, info);
            summary += SizeLine(info);
        } else if (fileDict_.erase(name) != 0) {
            summary += "-" + name + "\n";
        }
    }
    TesselDebug::Log(summary);
    return true;
}

}  // namespace Tessel
