/*
 * Drives the script loader against real package files in two temporary directories, one used as
 * the packaged data path and one as the persistent path. The fixture creates the reader component
 * and sets both paths; a test then writes its files, creates a loader, calls LoadScript and checks
 * ReadFile, the store and the log. The persistent copy is preferred, the packaged one is the
 * fallback, and a package that can't be decoded stops the load with an exception. The installed
 * loader and the registered backends are shared by the whole process, so teardown resets them.
 */
#include "scripts/LuaScriptLoad.h"

#include <gtest/gtest.h>

#include "assets/WWWFileLoad.h"
#include "platform/engine/Application.h"
#include "platform/engine/SceneObject.h"
#include "platform/web/WebBackend.h"
#include "tests/core/EngineTest.h"
#include "tests/support/LogCapture.h"
#include "tests/scripts/ScriptFixtures.h"

namespace Tessel {
namespace {

using testing::LogCapture;
using testing::MakePackage;
using testing::TempDir;

// Requests of the "stalled" scheme never finish.
class StalledBackend final : public engine::WebBackend {
  public:
    void Start(const std::shared_ptr<engine::WebRequest>& request) override {
        // Holding the pointer keeps the request alive but never completes it, so the reader has to
        // give up through its own time limit.
        pending.push_back(request);
    }
    std::vector<std::shared_ptr<engine::WebRequest>> pending;
};

class LuaScriptLoadTest : public testing::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        reader_ = engine::SceneObject::Create("Launcher")->AddComponent<WWWFileLoad>();
        UseDirs(packaged_.path().string(), persistent_.path().string());
    }
    void TearDown() override {
        // LuaScriptLoad::Create installs its loader globally; without this a later test would
        // still find it.
        script::FileLoader::Install(nullptr);
        engine::WebBackends::Register("stalled", nullptr);
        EngineTest::TearDown();
    }
    static void UseDirs(const std::string& packaged, const std::string& persistent) {
        engine::Application::SetDataPaths(packaged, persistent);
    }
    // The package is one file named "script", without an ending, at the same relative place below
    // either root.
    static std::string PackagePath(const TempDir& dir) {
        return (dir.path() / "gameres" / "script").string();
    }

    TempDir packaged_;
    TempDir persistent_;
    // Not owned here. The time-out test needs it to replace the sleep function.
    WWWFileLoad* reader_ = nullptr;
};

TEST_F(LuaScriptLoadTest, ServesScriptsFromThePackagedCopy) {
    MakePackage({{"GameLaunch.lua", "launch"}, {"a/b.lua", "module"}})
        .SaveToFile(PackagePath(packaged_));
    LogCapture log;
    const auto loader = LuaScriptLoad::Create();
    EXPECT_EQ(script::FileLoader::Installed(), loader);
    loader->LoadScript();
    // The capture starts before Create and the whole list is compared, so creating and loading
    // together may log just this one path.
    EXPECT_EQ(log.messages(),
              std::vector<std::string>{"LuaScriptLoad --> " + PackagePath(packaged_)});

    const struct {
        const char* requested;
        std::optional<std::string> source;
    } cases[] = {
        {"GameLaunch.lua", "launch"},                                    // no second ".lua"
        {"GameLaunch", "launch"},     {"a/b", "module"},                 // require "a.b"
        {"a/b.lua", "module"},        {"gamelaunch.lua", std::nullopt},  // letter case matters
        {"A/b", std::nullopt},        {"missing", std::nullopt},
    };
    // ReadFile adds ".lua" only where it is lacking: "a/b" becomes "a/b.lua", while
    // "GameLaunch.lua" is looked up as it stands. A miss logs the name as requested, before any
    // ending is added.
    for (const auto& c : cases) {
        log.Clear();
        EXPECT_EQ(loader->ReadFile(c.requested), c.source) << c.requested;
        if (!c.source) {
            EXPECT_EQ(log.messages(),
                      std::vector<std::string>{std::string("LuaScriptLoad ->") + c.requested});
        }
    }
}

TEST_F(LuaScriptLoadTest, NamesOutsideThePackageFallToTheSearchDirectories) {
    TempDir searchDir;
    searchDir.Write("tools/debug.lua", "from disk");
    // The defaults are changed back to "." before the read, yet the file is still found: a loader
    // takes the search directories when it is created. LoadScript isn't called, so the store has
    // nothing to offer for this name.
    script::FileLoader::SetDefaultSearchDirs({searchDir.path().string()});
    const auto loader = LuaScriptLoad::Create();
    script::FileLoader::SetDefaultSearchDirs({"."});
    EXPECT_EQ(loader->ReadFile("tools/debug"), "from disk");
}

TEST_F(LuaScriptLoadTest, PersistentCopyWinsAndThePackagedOneIsNeverRead) {
    MakePackage({{"GameLaunch.lua", "updated"}}, 2).SaveToFile(PackagePath(persistent_));
    // Garbage in the packaged place would fail the load if it were read.
    packaged_.Write("gameres/script", "not a package");
    const auto loader = LuaScriptLoad::Create();
    loader->LoadScript();
    EXPECT_EQ(loader->ReadFile("GameLaunch.lua"), "updated");
    EXPECT_EQ(loader->GetLuaScript().scriptVersion(), 2);
}

TEST_F(LuaScriptLoadTest, UndecodablePackagesStopTheLoad) {
    persistent_.Write("gameres/script", "not a package");
    // The kind of exception is left open here. The empty file below must give ScriptPackageError,
    // because empty input passes through the cipher unchanged and fails only when the payload is
    // read.
    EXPECT_ANY_THROW(LuaScriptLoad::Create()->LoadScript());

    // Bytes that were read but are empty are not a package either.
    TempDir emptyPersistent;
    emptyPersistent.Write("gameres/script", "");
    UseDirs(packaged_.path().string(), emptyPersistent.path().string());
    EXPECT_THROW(LuaScriptLoad::Create()->LoadScript(), ScriptPackageError);
}

TEST_F(LuaScriptLoadTest, NoPackageAnywhereLeavesTheStoreEmpty) {
    LogCapture log;
    const auto loader = LuaScriptLoad::Create();
    EXPECT_NO_THROW(loader->LoadScript());
    EXPECT_TRUE(loader->GetLuaScript().fileDict().empty());
    // rfind with position 0 matches only at the start, so this checks the prefix and leaves the
    // rest of the message open.
    EXPECT_EQ(log.messages().back().rfind("LuaScriptLoad: no script package: ", 0), 0u);
    EXPECT_FALSE(loader->ReadFile("GameLaunch.lua").has_value());
}

TEST_F(LuaScriptLoadTest, PackagedReadTimingOutLeavesTheStoreEmpty) {
    auto stalled = std::make_shared<StalledBackend>();
    engine::WebBackends::Register("stalled", stalled);
    // The persistent directory is empty, so the load moves on to the packaged path, whose scheme
    // leads to the stalled backend.
    UseDirs("stalled://app", persistent_.path().string());
    reader_->SetSleepFunction([](std::chrono::milliseconds) {});  // no need to wait 3 s
    LogCapture log;
    const auto loader = LuaScriptLoad::Create();
    EXPECT_NO_THROW(loader->LoadScript());
    EXPECT_TRUE(loader->GetLuaScript().fileDict().empty());
    // One request means that a read which timed out isn't started again.
    EXPECT_EQ(stalled->pending.size(), 1u);
    EXPECT_EQ(log.messages().back(), "WWWFileLoad.Load time out--> stalled://app/gameres/script");
    EXPECT_FALSE(loader->ReadFile("GameLaunch.lua").has_value());
}

}  // namespace
}  // namespace Tessel
