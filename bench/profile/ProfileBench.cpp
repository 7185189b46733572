// What tessel run --profile costs per frame: the example game from launch to its own quit,
// and a game whose every frame runs 10,000 script updates (as UpdateBeat handlers, the
// timed path, and as scripted components, the sampled one). Each runs plain, the
// baseline, and with the profiler around every frame; only the frames after the launch
// are timed. The profiled runs report their ratio to the baseline of the same run. Last,
// tessel test's time per test file.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "apps/tessel/RunProfile.h"
#include "apps/tessel/ToolSupport.h"
#include "core/GameLauncher.h"
#include "core/LuaManager.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/script/LuaState.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "scripts/LuaScript.h"
#include "scripts/LuaScriptLoad.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kLaunchFrames = 3;
constexpr int kMaxFrames = 600;
constexpr int kUpdates = 10000;

std::string ReadText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::vector<std::uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// A game directory whose every frame runs kUpdates script updates, removed at exit.
class UpdatesGame {
  public:
    explicit UpdatesGame(const std::string& entry)
        : path_(fs::temp_directory_path() /
                ("tessel-profile-bench-" + std::to_string(getpid()) + "-" +
                 std::to_string(std::hash<std::string>()(entry)))) {
        Tessel::LuaScript package;
        for (const std::string& name : script::BaseScriptNames()) {
            const std::string file = name.substr(name.find('/') + 1);
            package.AddScript(name,
                              Bytes(ReadText(std::string(TESSEL_SOURCE_DIR) + "/runtime/" + file)));
        }
        package.AddScript(Tessel::LuaManager::kEntryScript, Bytes(entry));
        package.SaveToFile((path_ / "gameres" / "script").string(), 1);
    }
    ~UpdatesGame() { fs::remove_all(path_); }
    std::string path() const { return path_.string(); }

  private:
    fs::path path_;
};

const std::string kBeatHandlers = R"(
function GameStart()
  local sum = 0
  for i = 1, )" + std::to_string(kUpdates) +
                                  R"( do
    UpdateBeat:Add(function(dt) sum = sum + dt * i end)
  end
end
)";

const std::string kScriptedComponents = R"(
local Mover = {}
Mover.__index = Mover
function Mover:onUpdate() self.x = self.x + 1 end
function GameStart()
  local holder = Engine.SceneObject.New("Movers")
  for i = 1, )" + std::to_string(kUpdates) +
                                        R"( do
    holder:AddComponent(ScriptedComponent):SetLuaTableCallback(setmetatable({ x = i }, Mover))
  end
end
)";

// Per-frame seconds of each plain run, for the profiled run's ratio.
std::map<std::string, double>& Baselines() {
    static std::map<std::string, double> baselines;
    return baselines;
}

// Launches the game, runs its frames (to its own quit or kMaxFrames) and takes it down;
// returns the seconds the frames after the launch took.
double RunGame(const std::string& dir, bool profiled, long& frames) {
    engine::Application::SetDataPaths(dir, dir + "/persistent");
    std::unique_ptr<tessel_tool::RunProfiler> profiler;
    if (profiled)
        profiler = std::make_unique<tessel_tool::RunProfiler>(
            tessel_tool::ProfileOptions{dir + "/persistent/profile.json", "", 0});
    engine::Engine& engine = engine::Engine::Get();
    engine::SceneObject::Create(GameLauncher::kTypeName)->AddComponent<GameLauncher>();
    Clock::duration timed{};
    frames = 0;
    for (long frame = 1; frame <= kMaxFrames && !engine.quitRequested(); ++frame) {
        const Clock::time_point start = Clock::now();
        if (profiler)
            profiler->BeforeFrame(frame);
        engine.Tick(1.f / 60.f);
        if (profiler)
            profiler->AfterFrame(frame);
        if (frame > kLaunchFrames) {
            timed += Clock::now() - start;
            ++frames;
        }
    }
    if (profiler)
        profiler->AtEnd();
    engine.Quit();
    if (Tessel::LuaManager* host = Tessel::LuaManager::Instance())
        host->Close();
    engine.Reset();
    return std::chrono::duration<double>(timed).count();
}

void Frames(benchmark::State& run, const std::string& name, const std::string& dir, bool profiled) {
    engine::Log::SetStderrEnabled(false);
    Tessel::LuaScriptLoad::SetPackageKey(tessel_tool::ResolveKey(""));
    double seconds = 0;
    long frames = 0;
    for (auto _ : run) {
        long ran = 0;
        const double took = RunGame(dir, profiled, ran);
        run.SetIterationTime(took);
        seconds += took;
        frames += ran;
    }
    engine::Log::SetStderrEnabled(true);
    if (frames == 0) {
        run.SkipWithError("no frame ran after the launch");
        return;
    }
    const double perFrame = seconds / static_cast<double>(frames);
    run.counters["us_per_frame"] = perFrame * 1e6;
    if (!profiled) {
        Baselines()[name] = perFrame;
    } else if (Baselines().contains(name)) {
        run.counters["x_baseline"] = perFrame / Baselines()[name];
    }
}

void ExampleGame(benchmark::State& run, bool profiled) {
    engine::ui::RegisterUiComponents();
    engine::ui::RegisterImageComponents();
    engine::RegisterAudioComponents();
    Frames(run, "example", TESSEL_EXAMPLE_GAME_DIR, profiled);
}

void BeatHandlers(benchmark::State& run, bool profiled) {
    static UpdatesGame game(kBeatHandlers);
    Frames(run, "beats", game.path(), profiled);
}

void ScriptedComponents(benchmark::State& run, bool profiled) {
    static UpdatesGame game(kScriptedComponents);
    Frames(run, "components", game.path(), profiled);
}

// Each baseline first: the profiled run after it reads its figure.
BENCHMARK_CAPTURE(ExampleGame, plain, false)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ExampleGame, profiled, true)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BeatHandlers, plain, false)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BeatHandlers, profiled, true)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ScriptedComponents, plain, false)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ScriptedComponents, profiled, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// tessel test's cost per test file (a fresh engine and host, busted loaded, one trivial
// test), against starting the tool alone (`tessel --version`), both as processes.
class TestFilesDir {
  public:
    TestFilesDir()
        : path_(fs::temp_directory_path() / ("tessel-test-bench-" + std::to_string(getpid()))) {
        fs::create_directories(path_ / "tests");
        for (int i = 0; i < kTestFiles; ++i)
            std::ofstream(path_ / "tests" / ("f" + std::to_string(i) + "_test.lua"))
                << "describe(\"x\", function() it(\"y\", function() assert.is_true(true) end) "
                   "end)\n";
    }
    ~TestFilesDir() { fs::remove_all(path_); }
    std::string path() const { return path_.string(); }
    static constexpr int kTestFiles = 20;

  private:
    fs::path path_;
};

// Runs the command each iteration; the mean seconds per run.
double RunCommand(benchmark::State& run, const std::string& arguments) {
    const std::string command = std::string(TESSEL_CLI) + " " + arguments + " >/dev/null 2>&1";
    const Clock::time_point start = Clock::now();
    long runs = 0;
    for (auto _ : run) {
        if (std::system(command.c_str()) != 0)
            run.SkipWithError(("failed: " + command).c_str());
        ++runs;
    }
    return std::chrono::duration<double>(Clock::now() - start).count() /
           static_cast<double>(std::max(runs, 1L));
}

double toolStartSeconds = 0;

void ToolStart(benchmark::State& run) {
    toolStartSeconds = RunCommand(run, "--version");
}

void TestFiles(benchmark::State& run) {
    static TestFilesDir tests;
    const double seconds = RunCommand(run, "test " + tests.path());
    run.counters["ms_per_file"] = (seconds - toolStartSeconds) * 1e3 / TestFilesDir::kTestFiles;
}

BENCHMARK(ToolStart)->Unit(benchmark::kMillisecond);
BENCHMARK(TestFiles)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
