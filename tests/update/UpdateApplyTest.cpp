// Applying staged updates made by `tessel update make`: what the next start then boots,
// what carries over, and every refusal leaving the running version as the one to boot.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/update/UpdateFixture.h"
#include "update/BootGuard.h"
#include "update/UpdateApply.h"
#include "update/UpdateCrypto.h"
#include "update/VersionCheck.h"

namespace Tessel::update {
namespace {

using testing::ReadBytes;
using testing::ReadText;
using testing::TempDir;
using testing::WriteText;

// A player's device: the packaged game of version 1 and a persistent directory.
struct Device {
    TempDir scratch;
    fs::path packaged = scratch.path() / "game1";
    fs::path persistent = scratch.path() / "data";
    UpdateStore store{persistent.string()};

    Device() { testing::WriteGame(packaged, 1); }

    BootGuard Guard() const {
        return BootGuard(
            persistent.string(),
            [this]() -> std::optional<std::vector<std::uint8_t>> {
                return ReadBytes(packaged / "gameres" / "script");
            },
            LuaScript::LUA_KEY(), true);
    }
    // An update from game `from` to a new game of `version` (written by `change`).
    fs::path Make(const fs::path& from, int version, bool patch,
                  const std::function<void(const fs::path&)>& change = {}) const {
        const fs::path game = scratch.path() / ("game" + std::to_string(version));
        testing::WriteGame(game, version);
        if (change)
            change(game);
        const fs::path out =
            scratch.path() / ("out" + std::to_string(version) + (patch ? "p" : ""));
        const auto made = testing::MakeUpdate(scratch.path(), from, game, out, patch);
        EXPECT_EQ(made.exitCode, 0) << made.err;
        return out;
    }
    // What Download leaves: the manifest, its signature and the files in staging.
    void Stage(const fs::path& out) const {
        store.Stage(ReadBytes(out / UpdateManifest::kFileName),
                    ReadBytes(out / UpdateManifest::kSignatureName));
        const auto manifest = UpdateManifest::Parse(ReadBytes(out / UpdateManifest::kFileName));
        for (const ManifestFile& file : manifest.files) {
            fs::create_directories((store.stagingFiles() / file.path).parent_path());
            fs::copy_file(out / file.path, store.stagingFiles() / file.path,
                          fs::copy_options::overwrite_existing);
        }
    }
    ApplyInputs Running(const BootDecision& boot) const {
        const fs::path script = boot.persistent ? store.liveScript() : packaged / "gameres/script";
        return {boot.version, ReadBytes(script), boot.persistent, LuaScript::LUA_KEY(),
                BuildPublicKey()};
    }
    // The version the live files hold, checked to be one whole version.
    int LiveVersion() const {
        if (!fs::exists(store.liveScript()))
            return 0;
        const int script =
            CheckPackage(ReadBytes(store.liveScript()), LuaScript::LUA_KEY()).scriptVersion();
        const ResVersion config = CheckConfig(ReadBytes(store.liveConfig()));
        EXPECT_EQ(config.version, script);
        return script;
    }
};

TEST(UpdateApply, TheNextStartBootsTheAppliedVersionWhole) {
    for (const bool patch : {false, true}) {
        Device device;
        const fs::path out = device.Make(device.packaged, 2, patch);
        BootGuard guard = device.Guard();
        const BootDecision first = guard.Prepare();
        EXPECT_EQ(first.version, 1);
        EXPECT_FALSE(first.persistent);
        device.Stage(out);
        EXPECT_EQ(ApplyStaged(device.store, device.Running(first)), 2);
        // Nothing the running boot reads changed.
        EXPECT_FALSE(fs::exists(device.store.liveScript()));

        const BootDecision next = device.Guard().Prepare();
        EXPECT_EQ(next.version, 2) << patch;
        EXPECT_TRUE(next.persistent);
        EXPECT_EQ(device.LiveVersion(), 2);
        EXPECT_EQ(ReadText(device.store.live() / "ui/panel.ab"), "panel 2");
        const ResVersion config = CheckConfig(ReadBytes(device.store.liveConfig()));
        EXPECT_FALSE(config.bundles.at("ui/panel").isPackage);
    }
}

TEST(UpdateApply, BundlesTheUpdateDoesNotShipCarryOverFromTheRunningVersion) {
    Device device;
    const fs::path out2 = device.Make(device.packaged, 2, true);
    device.Stage(out2);
    ApplyStaged(device.store, device.Running(device.Guard().Prepare()));
    BootGuard guard = device.Guard();
    const BootDecision at2 = guard.Prepare();
    guard.MarkBootOk();

    // Version 3 keeps version 2's panel and adds a bundle; OLD's configuration is the one
    // devices have (panel persistent).
    fs::copy_file(device.store.liveConfig(), device.scratch.path() / "game2/gameres/resconfig.jz",
                  fs::copy_options::overwrite_existing);
    const fs::path out3 =
        device.Make(device.scratch.path() / "game2", 3, true, [&](const fs::path& game) {
            fs::copy_file(device.scratch.path() / "game2/gameres/ui/panel.ab",
                          game / "gameres/ui/panel.ab", fs::copy_options::overwrite_existing);
            ResVersion config;
            config.version = 3;
            config.bundles["ui/panel"] = ResInfo{"ui/panel.ab", "", false, {}};
            config.bundles["ui/shop"] = ResInfo{"ui/shop.ab", "", true, {"ui/panel"}};
            FileHelper::WriteJsonObj((game / "gameres/resconfig.jz").string(), config, true, false);
            WriteText(game / "gameres/ui/shop.ab", "shop 3");
        });
    device.Stage(out3);
    ApplyStaged(device.store, device.Running(at2));
    EXPECT_EQ(device.Guard().Prepare().version, 3);
    EXPECT_EQ(ReadText(device.store.live() / "ui/panel.ab"), "panel 2");
    EXPECT_EQ(ReadText(device.store.live() / "ui/shop.ab"), "shop 3");
}

struct ApplyRefusal {
    const char* name;
    // Changes what lies in staging (or the inputs) after a valid update was staged.
    std::function<void(const Device&, ApplyInputs&)> spoil;
    const char* error;
};

void Resign(const Device& device, const std::function<void(UpdateManifest&)>& change) {
    auto manifest =
        UpdateManifest::Parse(ReadBytes(device.store.staging() / UpdateManifest::kFileName));
    change(manifest);
    testing::WriteSignedManifest(device.store.staging(), manifest);
}

void ShipScript(const Device& device, const std::vector<std::uint8_t>& bytes, ScriptKind kind) {
    WriteText(device.store.stagingFiles() / "script", std::string(bytes.begin(), bytes.end()));
    Resign(device, [&](UpdateManifest& manifest) {
        manifest.scriptKind = kind;
        manifest.files[0] = {"script", bytes.size(), Sha256Hex(bytes)};
    });
}

const ApplyRefusal kRefusals[] = {
    {"bad signature",
     [](const Device& d, ApplyInputs&) {
         std::string json = ReadText(d.store.staging() / UpdateManifest::kFileName);
         json.replace(json.find("\"version\": 2"), 12, "\"version\": 9");
         WriteText(d.store.staging() / UpdateManifest::kFileName, json);
     },
     "the manifest signature does not verify"},
    {"wrong base version", [](const Device&, ApplyInputs& inputs) { inputs.runningVersion = 5; },
     "the update is made for version 1, this is version 5"},
    {"path leaving staging",
     [](const Device& d, ApplyInputs&) {
         Resign(d, [](UpdateManifest& m) {
             m.files.push_back({"../../outside.ab", 1, std::string(64, 'a')});
         });
     },
     "leaves the update folder"},
    {"patch shipped as a package",
     [](const Device& d, ApplyInputs&) {
         LuaScript old, next;
         old.LoadFrom(ReadBytes(d.packaged / "gameres/script"));
         next.LoadFrom(testing::PackageBytes(
             2, {{"GameLaunch.lua", testing::EntryScript(1)}, {"new.lua", "x=1"}}));
         ShipScript(d, LuaScript::MakePatch(old, next).GetEncryptByte(), ScriptKind::Package);
     },
     "a patch is no package"},
    {"package made with another key",
     [](const Device& d, ApplyInputs&) {
         const std::string other = "another-key-1234";
         ShipScript(
             d, testing::PackageBytes(2, {{"GameLaunch.lua", "x=1"}}, {other.begin(), other.end()}),
             ScriptKind::Package);
     },
     "cannot be deciphered"},
    {"patch made with another key",
     [](const Device& d, ApplyInputs&) {
         const std::string other = "another-key-1234";
         ShipScript(
             d, testing::PackageBytes(2, {{"GameLaunch.lua", "x=1"}}, {other.begin(), other.end()}),
             ScriptKind::Patch);
     },
     "the patch cannot be deciphered"},
    {"package of another version",
     [](const Device& d, ApplyInputs&) {
         ShipScript(d, testing::PackageBytes(4, {{"GameLaunch.lua", "x=1"}}), ScriptKind::Package);
     },
     "the script package is version 4, the manifest says 2"},
    {"staged file damaged",
     [](const Device& d, ApplyInputs&) {
         WriteText(d.store.stagingFiles() / "ui/panel.ab", "panel X");
     },
     "ui/panel.ab is not downloaded whole"},
    {"nothing staged", [](const Device& d, ApplyInputs&) { fs::remove_all(d.store.staging()); },
     "nothing is downloaded"},
};

TEST(UpdateApply, RefusalsLeaveTheRunningVersionToBoot) {
    for (const ApplyRefusal& refusal : kRefusals) {
        Device device;
        const fs::path out = device.Make(device.packaged, 2, false);
        const BootDecision boot = device.Guard().Prepare();
        device.Stage(out);
        ApplyInputs inputs = device.Running(boot);
        refusal.spoil(device, inputs);
        try {
            ApplyStaged(device.store, inputs);
            ADD_FAILURE() << refusal.name << ": applied";
        } catch (const UpdateError& error) {
            EXPECT_NE(std::string(error.what()).find(refusal.error), std::string::npos)
                << refusal.name << ": " << error.what();
        }
        EXPECT_EQ(device.store.LoadState().target, 0) << refusal.name;
        const BootDecision next = device.Guard().Prepare();
        EXPECT_EQ(next.version, 1) << refusal.name;
        EXPECT_FALSE(next.persistent) << refusal.name;
    }
}

TEST(UpdateApply, ABadBootRollsBackToThePreviousGoodVersionAndANewerGoodBootCleansUp) {
    Device device;
    device.Stage(device.Make(device.packaged, 2, false));
    ApplyStaged(device.store, device.Running(device.Guard().Prepare()));
    BootGuard at2 = device.Guard();
    const BootDecision boot2 = at2.Prepare();
    at2.MarkBootOk();

    device.Stage(device.Make(device.scratch.path() / "game2", 3, true));
    ApplyStaged(device.store, device.Running(boot2));
    EXPECT_EQ(device.Guard().Prepare().version, 3);  // and never confirmed
    EXPECT_TRUE(fs::exists(device.store.versionDir(2)));

    BootGuard rolledBack = device.Guard();
    const BootDecision back = rolledBack.Prepare();
    rolledBack.MarkBootOk();
    EXPECT_EQ(back.version, 2);
    EXPECT_EQ(device.LiveVersion(), 2);
    EXPECT_TRUE(device.store.LoadState().IsBad(3));
    EXPECT_EQ(ReadText(device.store.live() / "ui/panel.ab"), "panel 2");

    // A newer good boot removes what it replaced.
    device.Stage(device.Make(device.scratch.path() / "game2", 4, false));
    ApplyStaged(device.store, device.Running(back));
    BootGuard at4 = device.Guard();
    EXPECT_EQ(at4.Prepare().version, 4);
    at4.MarkBootOk();
    EXPECT_FALSE(fs::exists(device.store.versionDir(2)));
    EXPECT_FALSE(fs::exists(device.store.versionDir(3)));
    EXPECT_FALSE(fs::exists(device.store.staging()));
    EXPECT_TRUE(fs::exists(device.store.versionDir(4)));
}

TEST(UpdateApply, DamagedLiveFilesArePlacedAgainFromTheirVersionAndADamagedVersionIsRejected) {
    Device device;
    device.Stage(device.Make(device.packaged, 2, false));
    ApplyStaged(device.store, device.Running(device.Guard().Prepare()));
    BootGuard at2 = device.Guard();
    ASSERT_EQ(at2.Prepare().version, 2);
    at2.MarkBootOk();
    const auto flip = [](const fs::path& path) {
        auto bytes = ReadBytes(path);
        bytes[bytes.size() / 2] ^= 0x40;
        // A new file, as a damaged copy would be: the version folder shares no bytes with it.
        fs::remove(path);
        WriteText(path, std::string(bytes.begin(), bytes.end()));
    };

    struct Case {
        const char* name;
        std::function<void()> damage;
        int boots;
    } cases[] = {
        {"live package flipped", [&] { flip(device.store.liveScript()); }, 2},
        {"live package removed", [&] { fs::remove(device.store.liveScript()); }, 2},
        {"live bundle truncated",
         [&] {
             fs::remove(device.store.live() / "ui/panel.ab");
             WriteText(device.store.live() / "ui/panel.ab", "pa");
         },
         2},
        {"version folder flipped too",
         [&] {
             flip(device.store.versionDir(2) / "script");
             flip(device.store.liveScript());
         },
         1},
    };
    for (const Case& c : cases) {
        c.damage();
        BootGuard guard = device.Guard();
        EXPECT_EQ(guard.Prepare().version, c.boots) << c.name;
        if (c.boots == 2) {
            EXPECT_EQ(device.LiveVersion(), 2) << c.name;
            EXPECT_EQ(ReadText(device.store.live() / "ui/panel.ab"), "panel 2") << c.name;
        }
        guard.MarkBootOk();
    }
    EXPECT_TRUE(device.store.LoadState().IsBad(2));
}

TEST(UpdateApply, ANewerPackagedBuildWinsOverAnOlderUpdateUnlessTheGameOptsOut) {
    for (const bool packagedWins : {true, false}) {
        Device device;
        device.Stage(device.Make(device.packaged, 2, false));
        ApplyStaged(device.store, device.Running(device.Guard().Prepare()));
        BootGuard at2 = device.Guard();
        at2.Prepare();
        at2.MarkBootOk();
        // The store installs version 5 over the app.
        testing::WriteGame(device.packaged, 5);
        BootGuard guard(
            device.persistent.string(),
            [&]() -> std::optional<std::vector<std::uint8_t>> {
                return ReadBytes(device.packaged / "gameres/script");
            },
            LuaScript::LUA_KEY(), packagedWins);
        const BootDecision boot = guard.Prepare();
        EXPECT_EQ(boot.version, packagedWins ? 5 : 2);
        EXPECT_EQ(boot.persistent, !packagedWins);
        EXPECT_EQ(boot.packagedVersion, 5);
    }
}

}  // namespace
}  // namespace Tessel::update
