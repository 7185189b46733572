#pragma once
// tessel run --profile OUT: records where each frame's time goes and writes OUT (a
// speedscope file: the sampled Lua stacks and the evented frame timeline) and OUT.html.
//
// Each frame is timed from the start to the end of the engine's tick. Once the script
// host runs, every beat dispatch (UpdateBeat, LateUpdateBeat, FixedUpdateBeat) and every
// handler in it is timed exactly and named by its script and line, and so is every call
// the frame's loops make through the engine's FrameProbe (timers and cooldowns, tweens,
// flights, UI event receivers, scripted component hooks, main-thread work, bundle
// finishing, rendering, coroutine resumptions): a probed call is named by the first
// script function it calls (a coroutine by the line it resumes at). LuaJIT's sampling
// profiler (1 ms, JIT on) records the Lua stacks as script:line. Samples outside a timed
// entry are given to what ran: GC steps, coroutines, or other script callbacks (named by
// the outermost script line); what no sample or span covers is engine work. The Lua heap
// and the bundle cache's entry count are read after every frame.
//
// --budget frame_ms=X,lua_heap_mb=Y checks every frame after --budget-warmup N frames:
// the first frame over a limit is reported with its heaviest entries and the run exits
// with kBudgetExit once the profile is written.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <CLI/CLI.hpp>

#include "apps/tessel/ProfileData.h"
#include "platform/engine/FrameProbe.h"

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

class RunProfiler final : public engine::FrameProbe {
  public:
    static constexpr int kBudgetExit = 5;

    RunProfiler(ProfileOptions options);
    ~RunProfiler() override;
    RunProfiler(const RunProfiler&) = delete;
    RunProfiler& operator=(const RunProfiler&) = delete;

    void BeforeFrame(long frame);
    void AfterFrame(long frame);
    // Before the script state closes: the sampler stops.
    void AtEnd();
    // Writes the files; throws ExitWithStatus(kBudgetExit) when a budget was exceeded.
    void Finish();

    // Called by the Lua side and the sampler (main thread only).
    int RegisterEntry(std::string_view kind, std::string_view script, int line,
                      std::string_view label = {});
    // A dispatch entering or leaving, or a handler in it starting.
    enum class RawKind : std::uint8_t { Enter, Handler, Leave };
    void Record(RawKind kind, int entry);
    void Sample(lua_State* L, int samples, int vmstate);

    // engine::FrameProbe
    bool Begin(engine::ProbeKind kind, const char* label) override;
    void End() override;
    void ScriptCall(void* state, int ref) override;
    void ScriptResume(void* coroutine) override;

  private:
    void StartOnHost();
    void CheckBudget(const ProfileFrame& frame);
    void ConvertEvents(ProfileFrame& frame, std::uint64_t startTsc, std::uint64_t endTsc);
    // Names the innermost probed call, if it has no name yet, by a script line.
    void NameOpenProbe(const char* source, int line);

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
    // Probed calls open now: where their enter event is, and their entry.
    struct OpenProbe {
        std::size_t raw;
        int entry;
        bool named;
    };
    std::vector<OpenProbe> probes_;
    std::array<int, engine::kProbeKindCount> probedThisFrame_{};  // by ProbeKind
    // Named entries by (unnamed entry, chunk name's address, line).
    struct NameKey {
        int unnamed;
        const char* source;
        int line;
        bool operator==(const NameKey&) const = default;
    };
    struct NameKeyHash {
        std::size_t operator()(const NameKey& key) const {
            return std::hash<const void*>()(key.source) ^
                   (static_cast<std::size_t>(key.line) << 20) ^
                   static_cast<std::size_t>(key.unnamed);
        }
    };
    std::unordered_map<NameKey, int, NameKeyHash> names_;
    std::vector<int> kindEntries_;  // by ProbeKind: the entry of an unnamed call, or -1
    std::string key_;               // RegisterEntry's lookup key, kept allocated
    std::map<std::string, int, std::less<>> entryIds_;
    std::map<std::string, int> stackIds_;
    std::string breach_;
};

}  // namespace tessel_tool
