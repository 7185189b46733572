#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "assets/AudioManager.h"
#include "assets/RESLoad.h"
#include "assets/ResConfigManager.h"
#include "assets/WWWFileLoad.h"
#include "core/GameLauncher.h"
#include "core/LuaManager.h"
#include "core/MainThreadRun.h"
#include "platform/engine/Application.h"
#include "platform/engine/SceneObject.h"
#include "platform/script/FileLoader.h"
#include "tests/core/EngineTest.h"
#include "tests/launch/GameDir.h"
#include "tests/support/LogCapture.h"

namespace Tessel {
namespace {

using testing::LogCapture;

constexpr const char kEntryScript[] = R"(
function GameStart()
  TesselDebug.Log("GameStart ran")
end
)";

// One game directory for the whole program, kept until it exits: the resource
// configuration's paths are fixed on first use, also for a repeated run of the tests.
// Each test writes the package it needs.
class LauncherTest : public testing::EngineTest {
  protected:
    static void SetUpTestSuite() {
        engine::Application::SetDataPaths(Game().path().string(),
                                          (Game().path() / "persistent").string());
        testing::WriteConfig(Game().path());
    }
    static testing::TempDir& Game() {
        static testing::TempDir game;
        return game;
    }
    void TearDown() override {
        testing::EngineTest::TearDown();
        script::FileLoader::Install(nullptr);
    }

    static void WritePackage(const testing::Scripts& scripts) {
        testing::WritePackage(Game().path(), scripts);
    }
    static GameLauncher* CreateLauncher() {
        return engine::SceneObject::Create("Launcher")->AddComponent<GameLauncher>();
    }
    // The frame (0 = creation, before the first tick) in which each message was logged.
    static int FrameOf(const std::vector<std::pair<int, std::string>>& log,
                       const std::string& start) {
        for (const auto& [frame, message] : log)
            if (message.starts_with(start))
                return frame;
        return -1;
    }
};

TEST_F(LauncherTest, StepsRunOneFrameApart) {
    WritePackage({{"GameLaunch.lua", kEntryScript}});
    LogCapture capture;
    std::vector<std::pair<int, std::string>> log;
    std::vector<bool> hostPresent;
    const auto collect = [&](int frame) {
        for (const std::string& message : capture.messages())
            log.emplace_back(frame, message);
        capture.Clear();
        hostPresent.push_back(LuaManager::Exists());
    };
    CreateLauncher();
    collect(0);
    for (int frame = 1; frame <= 4; ++frame) {
        Frame();
        collect(frame);
    }
    const int config = FrameOf(log, "LoadConfig");
    const int package = FrameOf(log, "LuaScriptLoad -->");
    EXPECT_EQ(config, 1);
    EXPECT_EQ(package, 1);
    EXPECT_LT(std::find_if(log.begin(), log.end(),
                           [](const auto& e) { return e.second.starts_with("LoadConfig"); }),
              std::find_if(log.begin(), log.end(),
                           [](const auto& e) { return e.second.starts_with("LuaScriptLoad"); }));
    EXPECT_EQ(hostPresent, (std::vector<bool>{false, false, true, true, true}));
    EXPECT_EQ(FrameOf(log, "GameStart ran"), 3);
    EXPECT_TRUE(ResConfigManager::Instance().config().has_value());
    ASSERT_TRUE(LuaManager::Exists());
    EXPECT_NE(LuaManager::Instance()->loop(), nullptr);
}

TEST_F(LauncherTest, CreationAddsTheServicesWithAudioOnItsOwnObject) {
    WritePackage({{"GameLaunch.lua", kEntryScript}});
    GameLauncher* launcher = CreateLauncher();
    engine::SceneObject* object = &launcher->sceneObject();
    ASSERT_TRUE(MainThreadRun::Exists() && RESLoad::Exists() && WWWFileLoad::Exists());
    EXPECT_EQ(&MainThreadRun::Instance()->sceneObject(), object);
    EXPECT_EQ(&RESLoad::Instance()->sceneObject(), object);
    EXPECT_EQ(&WWWFileLoad::Instance()->sceneObject(), object);
    ASSERT_TRUE(AudioManager::Exists());
    engine::SceneObject* audio = &AudioManager::Instance()->sceneObject();
    EXPECT_NE(audio, object);
    EXPECT_EQ(audio->name(), GameLauncher::kAudioObjectName);
    EXPECT_EQ(audio->node().parent(), nullptr);

    // The services keep both objects across a scene change.
    engine::Engine::Get().LoadEmptyScene();
    EXPECT_TRUE(launcher->alive());
    EXPECT_TRUE(AudioManager::Exists());
}

TEST_F(LauncherTest, SecondLauncherStopsAtTheSingletonError) {
    WritePackage({{"GameLaunch.lua", kEntryScript}});
    CreateLauncher();
    for (int frame = 0; frame < 4; ++frame)
        Frame();
    engine::Engine::Get().LoadEmptyScene();

    LogCapture capture;
    GameLauncher* second = CreateLauncher();
    for (int frame = 0; frame < 4; ++frame)
        Frame();
    bool singletonError = false;
    for (const auto& entry : capture.entries())
        singletonError |= entry.severity == engine::LogSeverity::Exception &&
                          entry.message.find(
                              "Cannot have two instances of a SingletonComponent : "
                              "Tessel.MainThreadRun.") != std::string::npos;
    EXPECT_TRUE(singletonError);
    engine::SceneObject& object = second->sceneObject();
    EXPECT_EQ(object.GetComponent<RESLoad>(), nullptr);
    EXPECT_EQ(object.GetComponent<WWWFileLoad>(), nullptr);
    EXPECT_EQ(object.GetComponent<LuaManager>(), nullptr);
    int audioObjects = 0;
    for (engine::SceneObject* each : engine::Engine::Get().Objects())
        audioObjects += each->name() == GameLauncher::kAudioObjectName;
    EXPECT_EQ(audioObjects, 1);
}

TEST_F(LauncherTest, UndecodablePackageStopsTheLaunchBeforeTheHost) {
    Game().Write("gameres/script", "not a package at all");
    LogCapture capture;
    CreateLauncher();
    for (int frame = 0; frame < 4; ++frame)
        Frame();
    EXPECT_FALSE(LuaManager::Exists());
    bool logged = false;
    for (const auto& entry : capture.entries())
        logged |= entry.severity == engine::LogSeverity::Exception;
    EXPECT_TRUE(logged);
}

// Without any script package the launch ends before the host with the real cause; the
// host's failure on its first base script would only mislead.
TEST_F(LauncherTest, MissingPackageStopsTheLaunchWithItsCauseBeforeTheHost) {
    std::filesystem::remove(Game().path() / "gameres" / "script");
    LogCapture capture;
    CreateLauncher();
    for (int frame = 0; frame < 4; ++frame)
        Frame();
    EXPECT_FALSE(LuaManager::Exists());
    const auto errors = capture.At(engine::LogSeverity::Error);
    ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(capture.messages());
    EXPECT_NE(errors[0].find("no script package"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find((Game().path() / "gameres" / "script").string()), std::string::npos)
        << errors[0];
    for (const std::string& message : capture.messages())
        EXPECT_EQ(message.find("runtime/Events.lua"), std::string::npos) << message;
}

TEST_F(LauncherTest, MissingConfigurationDoesNotStopTheLaunch) {
    WritePackage({{"GameLaunch.lua", kEntryScript}});
    std::filesystem::rename(Game().path() / "gameres" / "resconfig.jz",
                            Game().path() / "gameres" / "resconfig.off");
    LogCapture capture;
    CreateLauncher();
    for (int frame = 0; frame < 4; ++frame)
        Frame();
    std::filesystem::rename(Game().path() / "gameres" / "resconfig.off",
                            Game().path() / "gameres" / "resconfig.jz");
    const std::vector<std::string> messages = capture.messages();
    EXPECT_NE(std::find(messages.begin(), messages.end(), "GameStart ran"), messages.end());
}

}  // namespace
}  // namespace Tessel
