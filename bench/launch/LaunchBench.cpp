// The cost of launching a game: the launcher's four frames from its creation to a
// running script host (services, the resource configuration and the script package read
// from disk through the packaged-file reader, then the host start), against the host
// start alone with the same scripts already in memory (the baseline: what the launcher
// adds is the difference).

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "assets/ResVersion.h"
#include "core/FileHelper.h"
#include "core/GameLauncher.h"
#include "core/LuaManager.h"
#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/script/FileLoader.h"
#include "platform/script/LuaState.h"
#include "scripts/LuaScript.h"

namespace {

namespace fs = std::filesystem;

constexpr const char kEntryScript[] = "function GameStart() started = true end";

std::string ReadText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::vector<std::uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// The package of the runtime's base scripts and the entry script.
Tessel::LuaScript MakePackage() {
    Tessel::LuaScript package;
    for (const std::string& name : script::BaseScriptNames()) {
        const std::string file = name.substr(name.find('/') + 1);
        package.AddScript(name,
                          Bytes(ReadText(std::string(TESSEL_SOURCE_DIR) + "/runtime/" + file)));
    }
    package.AddScript(Tessel::LuaManager::kEntryScript, Bytes(kEntryScript));
    return package;
}

// A game directory in the temporary directory, removed at exit.
class GameDir {
  public:
    GameDir()
        : path_(fs::temp_directory_path() / ("tessel-launch-bench-" + std::to_string(getpid()))) {
        MakePackage().SaveToFile((path_ / "gameres" / "script").string(), 1);
        Tessel::ResVersion config;
        config.bundles["ui/none"] = Tessel::ResInfo{"ui/none.ab", "", true, {}};
        Tessel::FileHelper::WriteJsonObj((path_ / "gameres" / "resconfig.jz").string(), config,
                                         true, false);
        engine::Application::SetDataPaths(path_.string(), (path_ / "persistent").string());
    }
    ~GameDir() { fs::remove_all(path_); }

  private:
    fs::path path_;
};

// Serves the scripts from a package held in memory.
class MemoryLoader final : public script::FileLoader {
  public:
    std::optional<std::string> ReadFile(const std::string& name) override {
        return package_.LoadText(name.ends_with(".lua") ? name : name + ".lua");
    }

  private:
    Tessel::LuaScript package_ = MakePackage();
};

void EndRun() {
    engine::Engine::Get().Reset();
    script::FileLoader::Install(nullptr);
}

void Launch(benchmark::State& run) {
    static GameDir game;
    engine::Log::SetStderrEnabled(false);
    for (auto _ : run) {
        engine::SceneObject::Create("Launcher")->AddComponent<GameLauncher>();
        for (int frame = 0; frame < 4; ++frame)
            engine::Engine::Get().Tick(1.f / 60.f);
        if (!Tessel::LuaManager::Exists() || Tessel::LuaManager::Instance()->loop() == nullptr)
            run.SkipWithError("the host did not start");
        run.PauseTiming();
        EndRun();
        run.ResumeTiming();
    }
    engine::Log::SetStderrEnabled(true);
}
BENCHMARK(Launch)->Unit(benchmark::kMillisecond);

void HostStartFromMemory(benchmark::State& run) {
    engine::Log::SetStderrEnabled(false);
    for (auto _ : run) {
        run.PauseTiming();
        script::FileLoader::Install(std::make_shared<MemoryLoader>());
        run.ResumeTiming();
        engine::SceneObject::Create("Host")->AddComponent<Tessel::LuaManager>();
        engine::Engine::Get().Tick(1.f / 60.f);
        if (Tessel::LuaManager::Instance()->loop() == nullptr)
            run.SkipWithError("the host did not start");
        run.PauseTiming();
        EndRun();
        run.ResumeTiming();
    }
    engine::Log::SetStderrEnabled(true);
}
BENCHMARK(HostStartFromMemory)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
