#pragma once
// tessel run --profile OUT: records where each frame's time goes and writes OUT (a
// speedscope file: the sampled Lua stacks and the evented frame timeline) and OUT.html.
//
// Each frame is timed from the start to the end of the engine's tick. Once the script
// host runs, every beat dispatch (UpdateBeat, LateUpdateBeat, FixedUpdateBeat) and every
// handler in it is timed exactly and named by its script and line; LuaJIT's sampling
// profiler (1 ms, JIT on) records the Lua stacks as script:line. Samples outside a timed
// handler are given to what ran: GC steps, coroutine resumptions, or script callbacks
// from the framework (timers, tweens, UI handlers, scripted components, named by the
// outermost script line); what no sample or span covers is engine work. The Lua heap and
// the bundle cache's entry count are read after every frame.
//
// --budget frame_ms=X,lua_heap_mb=Y checks every frame after --budget-warmup N frames:
// the first frame over a limit is reported with its heaviest entries and the run exits
// with kBudgetExit once the profile is written.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "apps/tessel/ProfileData.h"

struct lua_State;

namespace tessel_tool {

struct ProfileOptions {
    std::string out;
    std::string budget;  // "frame_ms=16,lua_heap_mb=64"
    long warmup = 0;
};

// Adds --profile, --budget and --budget-warmup to the run command.
void AddProfileOptions(CLI::App* command, ProfileOptions& options);

struct Budget {
    std::optional<double> frameMs;
    std::optional<double> luaHeapMb;
};
// Reads "frame_ms=16,lua_heap_mb=64"; throws std::invalid_argument naming the bad part.
Budget ParseBudget(const std::string& text);

class RunProfiler {
  public:
    static constexpr int kBudgetExit = 5;

    RunProfiler(ProfileOptions options);
    ~RunProfiler();
    RunProfiler(const RunProfiler&) = delete;
    RunProfiler& operator=(const RunProfiler&) = delete;

    void BeforeFrame(long frame);
    void AfterFrame(long frame);
    // Before the script state closes: the sampler stops.
    void AtEnd();
    // Writes the files; throws ExitWithStatus(kBudgetExit) when a budget was exceeded.
    void Finish();

    // Called by the Lua side and the sampler (main thread only).
    int RegisterEntry(const std::string& kind, const std::string& script, int line);
    // A dispatch entering or leaving, or a handler in it starting.
    enum class RawKind : std::uint8_t { Enter, Handler, Leave };
    void Record(RawKind kind, int entry);
    void Sample(lua_State* L, int samples, int vmstate);

  private:
    void StartOnHost();
    void CheckBudget(const ProfileFrame& frame);
    void ConvertEvents(ProfileFrame& frame, std::uint64_t startTsc, std::uint64_t endTsc);

    // Stamped with the time stamp counter.
    struct RawEvent {
        RawKind kind;
        int entry;
        std::uint64_t tsc;
    };

    ProfileOptions options_;
    Budget budget_;
    ProfileData data_;
    lua_State* main_ = nullptr;
    bool sampling_ = false;
    std::int64_t origin_ = 0;
    struct OpenEntry {
        int entry;
        bool handler;
    };
    std::vector<OpenEntry> open_;  // used while converting, kept allocated
    std::vector<RawEvent> raw_;    // this frame's, kept allocated from frame to frame
    int depth_ = 0;                // timed entries open now
    std::uint64_t frameTsc_ = 0;
    std::map<std::string, int> entryIds_;
    std::map<std::string, int> stackIds_;
    std::string breach_;
};

}  // namespace tessel_tool
