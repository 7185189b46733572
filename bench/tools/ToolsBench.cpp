// tessel stubs on the full registry against the registration alone; a live reload of one
// changed file in a 2,000-file package against requiring that module afresh and against
// the watch's cost in a frame where nothing changed.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "apps/tessel/RunWatch.h"
#include "bridge/bindings/LuaBinder.h"
#include "platform/script/LuaState.h"
#include "platform/script/StubWriter.h"
#include "scripts/LuaScriptLoad.h"

namespace {

namespace fs = std::filesystem;

void BindEverything(script::LuaState& state) {
    Tessel::LuaBinder::Bind(state);
    Tessel::LuaBinder::BindDelegates(state);
}

void BM_BindOnly(benchmark::State& run) {
    for (auto _ : run) {
        script::LuaState state;
        BindEverything(state);
        benchmark::DoNotOptimize(state.L());
    }
}
BENCHMARK(BM_BindOnly)->Unit(benchmark::kMillisecond);

void BM_StubsOfTheFullRegistry(benchmark::State& run) {
    std::size_t stubBytes = 0;
    std::size_t referenceBytes = 0;
    for (auto _ : run) {
        script::LuaState state;
        BindEverything(state);
        stubBytes = 0;
        for (const auto& [name, text] : script::WriteTypeStubs(state.classes()))
            stubBytes += text.size();
        referenceBytes = script::WriteApiReference(state.classes()).size();
    }
    run.counters["stub_bytes"] = static_cast<double>(stubBytes);
    run.counters["api_md_bytes"] = static_cast<double>(referenceBytes);
}
BENCHMARK(BM_StubsOfTheFullRegistry)->Unit(benchmark::kMillisecond);

constexpr int kFiles = 2000;
constexpr const char kChanged[] = "game/mod0007.lua";

std::string ModuleSource(int index, int version) {
    return "local M = {}\nfunction M.Value() return " + std::to_string(index * 10 + version) +
           " end\nfor i = 1, 40 do M['f' .. i] = function(x) return x + i end end\nreturn M\n";
}

// A source directory of 2,000 modules, the running package made from it, and a state
// that has required the module that changes.
class LargeGame {
  public:
    LargeGame() : dir_(fs::temp_directory_path() / ("tessel-reload-" + std::to_string(getpid()))) {
        fs::create_directories(dir_ / "game");
        loader_ = Tessel::LuaScriptLoad::Create();
        Tessel::LuaScript& package = loader_->GetLuaScript();
        for (int i = 0; i < kFiles; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "game/mod%04d.lua", i);
            const std::string source = ModuleSource(i, 0);
            std::ofstream(dir_ / name) << source;
            package.AddScript(name, Tessel::LuaScript::Bytes(source.begin(), source.end()));
        }
        state_ = std::make_unique<script::LuaState>();
        state_->DoString("Changed = require 'game.mod0007'");
    }
    ~LargeGame() { fs::remove_all(dir_); }

    void WriteChanged(int version) { std::ofstream(dir_ / kChanged) << ModuleSource(7, version); }
    const fs::path& dir() const { return dir_; }
    script::LuaState& state() { return *state_; }
    Tessel::LuaScript& package() { return loader_->GetLuaScript(); }

  private:
    fs::path dir_;
    std::shared_ptr<Tessel::LuaScriptLoad> loader_;
    std::unique_ptr<script::LuaState> state_;
};

void BM_ReloadOneFileOf2000(benchmark::State& run) {
    LargeGame game;
    const std::set<std::string> changed = {kChanged};
    int version = 0;
    for (auto _ : run) {
        run.PauseTiming();
        game.WriteChanged(++version % 2);
        run.ResumeTiming();
        if (!tessel_tool::ReloadScripts(game.state(), game.package(), game.dir(), changed))
            run.SkipWithError("the reload was refused");
    }
}
BENCHMARK(BM_ReloadOneFileOf2000)->Unit(benchmark::kMicrosecond);

// The floor of any reload: the module required again from the package, nothing patched.
void BM_RequireOneModuleAfresh(benchmark::State& run) {
    LargeGame game;
    for (auto _ : run)
        game.state().DoString("package.loaded['game.mod0007'] = nil; require 'game.mod0007'");
}
BENCHMARK(BM_RequireOneModuleAfresh)->Unit(benchmark::kMicrosecond);

// What watching costs a frame in which nothing changed.
void BM_WatchPollWithoutChanges(benchmark::State& run) {
    LargeGame game;
    tessel_tool::RunWatch watch(game.dir());
    for (auto _ : run)
        watch.Poll();
}
BENCHMARK(BM_WatchPollWithoutChanges)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
