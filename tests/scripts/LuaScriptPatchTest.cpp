/*
 * Checks how the difference between two packages is made, applied and stored. MakePatch returns
 * another LuaScript with the new version, the added and changed entries, and a marker for each
 * removed name. MergePatch applies it to a base in place, but only if the patch version is higher
 * than the base's. Both log one message that lists the changes by ascending name.
 */
#include <gtest/gtest.h>

#include "scripts/LuaScript.h"
#include "tests/support/LogCapture.h"
#include "tests/scripts/ScriptFixtures.h"

namespace Tessel {
namespace {

using testing::LogCapture;
using testing::MakePackage;
using testing::TempDir;

TEST(LuaScriptPatchTest, IdenticalPackagesGiveAnEmptyPatch) {
    // Only the version differs, so the patch has no entries but still carries version 2.
    const LuaScript oldZip = MakePackage({{"a.lua", "A"}, {"b.lua", "B"}}, 1);
    const LuaScript newZip = MakePackage({{"a.lua", "A"}, {"b.lua", "B"}}, 2);
    LogCapture log;
    const LuaScript patch = LuaScript::MakePatch(oldZip, newZip);
    EXPECT_TRUE(patch.fileDict().empty());
    EXPECT_EQ(patch.scriptVersion(), 2);
    EXPECT_EQ(log.messages(), std::vector<std::string>{"MakePatch version=2\n"});
}

TEST(LuaScriptPatchTest, PatchTurnsOldIntoNew) {
    const LuaScript oldZip =
        MakePackage({{"same.lua", "S"}, {"changed.lua", "old"}, {"removed.lua", "R"}}, 1);
    const LuaScript newZip =
        MakePackage({{"same.lua", "S"}, {"changed.lua", "new!"}, {"added.lua", "N"}}, 2);
    LogCapture log;
    const LuaScript patch = LuaScript::MakePatch(oldZip, newZip);
    // The size is that of the source, not of the compressed data: "new!" gives 4. The unchanged
    // same.lua is neither logged nor stored.
    EXPECT_EQ(log.messages(),
              std::vector<std::string>{
                  "MakePatch version=2\n+added.lua size=1\n+changed.lua size=4\n-removed.lua\n"});

    ASSERT_EQ(patch.fileDict().size(), 3u);
    EXPECT_EQ(patch.fileDict().at("changed.lua"), newZip.fileDict().at("changed.lua"));
    const LuaFileInfo& marker = patch.fileDict().at("removed.lua");
    // A deletion marker is an ordinary entry with a hash of 32 zeros, length 0 and no data.
    EXPECT_EQ(marker.hash, std::string(32, '0'));
    EXPECT_EQ(marker.uncompressLength, 0);
    EXPECT_TRUE(marker.compressData.empty());

    LuaScript merged = oldZip;
    log.Clear();
    ASSERT_TRUE(merged.MergePatch(patch));
    EXPECT_EQ(merged.fileDict(), newZip.fileDict());
    EXPECT_EQ(merged.scriptVersion(), 2);
    EXPECT_EQ(log.messages(), std::vector<std::string>{"合并补丁 version=2\n+added.lua size=1\n"
                                                       "+changed.lua size=4\n-removed.lua\n"});
}

// An entry of length 0 is merged as a removal, so a script that became empty disappears from the
// merged table, although the new package still lists it.
TEST(LuaScriptPatchTest, EmptyScriptTravelsAsADeletion) {
    const LuaScript oldZip = MakePackage({{"init.lua", "x = 1"}}, 1);
    const LuaScript newZip = MakePackage({{"init.lua", ""}}, 2);
    const LuaScript patch = LuaScript::MakePatch(oldZip, newZip);
    ASSERT_EQ(patch.fileDict().size(), 1u);
    EXPECT_EQ(patch.fileDict().at("init.lua").uncompressLength, 0);

    LuaScript merged = oldZip;
    merged.MergePatch(patch);
    EXPECT_TRUE(merged.fileDict().empty());
}

TEST(LuaScriptPatchTest, MarkerForAnAbsentNameChangesNothing) {
    LuaScript base = MakePackage({{"a.lua", "A"}}, 1);
    // The patch holds nothing but the marker for gone.lua, a name the base lacks. The merge is
    // accepted, and its log shows the version line without a "-" entry.
    const LuaScript patch =
        LuaScript::MakePatch(MakePackage({{"gone.lua", "G"}}, 1), MakePackage({}, 2));
    LogCapture log;
    base.MergePatch(patch);
    EXPECT_EQ(base.fileDict().size(), 1u);
    EXPECT_EQ(log.messages(), std::vector<std::string>{"合并补丁 version=2\n"});
}

TEST(LuaScriptPatchTest, VersionNotNewerIsRefused) {
    const LuaScript patch =
        LuaScript::MakePatch(MakePackage({}, 1), MakePackage({{"a.lua", "A"}}, 3));
    // The patch has version 3, so 3 covers the equal case and 4 the base that is already ahead.
    for (std::int32_t baseVersion : {3, 4}) {
        LuaScript base = MakePackage({{"b.lua", "B"}}, baseVersion);
        // Compared after the refusal to show that nothing was merged before the version check.
        const LuaScript before = base;
        LogCapture log;
        EXPECT_FALSE(base.MergePatch(patch));
        EXPECT_EQ(base.fileDict(), before.fileDict());
        EXPECT_EQ(base.scriptVersion(), baseVersion);
        ASSERT_EQ(log.entries().size(), 1u);
        EXPECT_EQ(log.entries()[0].severity, engine::LogSeverity::Error);
        EXPECT_EQ(log.entries()[0].message, "Script Merge Error! ScriptVersion=" +
                                                std::to_string(baseVersion) + " PatchVersion=3");
    }
    // A patch merged twice fails the second time.
    LuaScript base = MakePackage({}, 2);
    // The first merge raises the base from 2 to 3, which makes the same patch no longer newer.
    EXPECT_TRUE(base.MergePatch(patch));
    EXPECT_FALSE(base.MergePatch(patch));
}

TEST(LuaScriptPatchTest, SavedPatchKeepsDeletionMarkers) {
    const LuaScript patch = LuaScript::MakePatch(
        MakePackage({{"gone.lua", "G"}, {"a.lua", "old"}}, 1), MakePackage({{"a.lua", "new"}}, 2));
    TempDir dir;
    const std::string path = (dir.path() / "patch").string();
    patch.SaveToFile(path);
    LuaScript read;
    read.LoadFrom(path);
    // Reading keeps zero-length entries in the table; they act as deletions only in MergePatch.
    EXPECT_EQ(read.fileDict(), patch.fileDict());
    EXPECT_EQ(read.scriptVersion(), 2);
    const LuaFileInfo& marker = read.fileDict().at("gone.lua");
    EXPECT_EQ(marker.hash, std::string(32, '0'));
    EXPECT_TRUE(marker.compressData.empty());
}

}  // namespace
}  // namespace Tessel
