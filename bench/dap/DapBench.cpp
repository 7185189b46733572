// Frame time of the example game run by tessel on the virtual clock (--fast, a fixed
// number of frames), per frame: a plain run (the baseline), a run with --debug (the JIT
// off), one with a debugger attached and nothing armed, one with a breakpoint armed on a
// line that never runs, and the cost of one step while stepping line by line.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/dap/DapClient.h"
#include "tests/dap/GameProcess.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tessel_dap_test::DapClient;
using tessel_dap_test::GameProcess;

constexpr int kFrames = 300;

fs::path Scratch() {
    const fs::path dir =
        fs::temp_directory_path() / ("tessel-dap-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir;
}

enum class Mode { Plain, Debug, AttachedIdle, BreakpointArmed };

// A breakpoint in the click handler of the boost button, which nobody clicks in this run.
json UnhitBreakpoint() {
    return {{"source", {{"path", "game/Menu.lua"}}}, {"breakpoints", {{{"line", 72}}}}};
}

// One run of `frames` frames in the mode; its wall time in seconds.
double TimedRun(const fs::path& scratch, Mode mode, int frames, long* stops) {
    std::vector<std::string> arguments = {
        TESSEL_EXAMPLE_GAME_DIR, "--fast",       "--frames",
        std::to_string(frames),  "--persistent", (scratch / "persistent").string()};
    if (mode == Mode::Debug)
        arguments.push_back("--debug");
    const bool attached = mode == Mode::AttachedIdle || mode == Mode::BreakpointArmed;
    if (attached)
        arguments.insert(arguments.end(), {"--dap", "0", "--dap-wait"});
    const auto start = std::chrono::steady_clock::now();
    GameProcess game(scratch, arguments);
    if (attached) {
        DapClient client(game.Port());
        client.Start([&](DapClient& c) {
            if (mode == Mode::BreakpointArmed)
                c.Request("setBreakpoints", UnhitBreakpoint());
        });
        // Continue from any stop, so a line that does run cannot hold the benchmark.
        while (const auto message = client.Read())
            if (message->value("event", "") == "stopped") {
                ++*stops;
                client.Request("continue", {{"threadId", 1}});
            }
    }
    game.WaitExit();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The frame time as the difference of a long and a short run, so launching, attaching
// and shutting down cancel out.
void RunGame(benchmark::State& state, Mode mode) {
    constexpr int kShort = 100;
    const fs::path scratch = Scratch();
    long stops = 0;
    double perFrame = 0;
    for (auto _ : state) {
        const double full = TimedRun(scratch, mode, kFrames, &stops);
        const double part = TimedRun(scratch, mode, kShort, &stops);
        perFrame += (full - part) / (kFrames - kShort);
    }
    state.counters["frame_us"] = perFrame * 1e6 / static_cast<double>(state.iterations());
    state.counters["stops"] = static_cast<double>(stops);
    fs::remove_all(scratch);
}

// Steps line by line through the game's beat handlers: each iteration is one "next" and
// the stop that follows (the round trip a client sees).
void StepLine(benchmark::State& state) {
    const fs::path scratch = Scratch();
    std::vector<std::string> arguments = {TESSEL_EXAMPLE_GAME_DIR,
                                          "--fast",
                                          "--persistent",
                                          (scratch / "persistent").string(),
                                          "--dap",
                                          "0",
                                          "--dap-wait"};
    GameProcess game(scratch, arguments);
    DapClient client(game.Port());
    client.Start([](DapClient& c) {
        c.Request("setBreakpoints",
                  {{"source", {{"path", "game/Portrait.lua"}}}, {"breakpoints", {{{"line", 57}}}}});
    });
    if (!client.WaitEvent("stopped")) {
        state.SkipWithError("no stop");
        return;
    }
    client.Request("setBreakpoints",
                   {{"source", {{"path", "game/Portrait.lua"}}}, {"breakpoints", json::array()}});
    for (auto _ : state) {
        client.Request("next", {{"threadId", 1}});
        if (!client.WaitEvent("stopped")) {
            state.SkipWithError("a step did not stop");
            break;
        }
    }
    client.Request("terminate");
    game.WaitExit();
    fs::remove_all(scratch);
}

BENCHMARK_CAPTURE(RunGame, plain, Mode::Plain)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(RunGame, debug_jit_off, Mode::Debug)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(RunGame, dap_attached_idle, Mode::AttachedIdle)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(RunGame, dap_breakpoint_not_hit, Mode::BreakpointArmed)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(StepLine)->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
