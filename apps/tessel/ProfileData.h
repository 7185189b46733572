#pragma once
// What tessel run --profile records, and the files made from it: the speedscope JSON
// (one sampled profile of the Lua stacks, one evented profile of the frame timeline),
// the summary that `tessel profile summary` prints (read back from that JSON) and the
// self-contained HTML page.

#include <cstddef>
#include <map>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace tessel_tool {

// A kind of frame work, and for scripted work the script and line it names.
struct ProfileEntry {
    std::string kind;    // "UpdateBeat", "timer", "component", "gc", "engine" ...
    std::string script;  // "" when the entry names no script
    int line = 0;
    std::string label;  // what the kind calls it, a timer's name for instance; may be ""
    // "kind [label] [script:line]": "timer strike game/Battle.lua:14"
    std::string Name() const;
};

// An entry entering (open) or leaving, in milliseconds from the profile's start.
struct ProfileEvent {
    int entry;
    bool open;
    double at;
};

struct ProfileFrame {
    long number = 0;
    double start = 0;
    double end = 0;
    double luaHeapMb = 0;
    std::size_t bundleCacheEntries = 0;  // entries in the bundle cache after the frame
    // The frame's exactly timed entries: ProfileData::events[firstEvent, endEvent), every
    // entry opened closed again within the frame, in order.
    std::size_t firstEvent = 0;
    std::size_t endEvent = 0;
    std::map<int, double> sampledMs;  // entries known from samples only: estimated time
    double Ms() const { return end - start; }
};

struct ProfileSample {
    int stack;      // index into ProfileData::stacks
    double weight;  // milliseconds
    double at;
};

struct ProfileData {
    std::vector<ProfileEntry> entries;
    std::vector<std::string> stacks;  // "script:line;script:line", outermost first
    std::vector<ProfileSample> samples;
    std::vector<ProfileEvent> events;  // of all frames, in order
    std::vector<ProfileFrame> frames;
    std::string name;
};

std::span<const ProfileEvent> EventsOf(const ProfileData& data, const ProfileFrame& frame);

using NamedMs = std::vector<std::pair<std::string, double>>;

// A frame's time by kind: the top-level timed entries, the sampled estimates and the
// engine's remainder ("engine"); kinds in a fixed order, empty ones left out.
NamedMs FrameKinds(const ProfileData& data, const ProfileFrame& frame);
// A frame's entries by their own time (a dispatch without its handlers), heaviest first.
NamedMs HeaviestEntries(const ProfileData& data, const ProfileFrame& frame, std::size_t count);

nlohmann::json ToSpeedscope(const ProfileData& data);

struct ProfileSummary {
    struct Frame {
        std::string name;
        double ms = 0;
        NamedMs entries;
    };
    NamedMs topLines;  // script:line by self time in the samples
    std::vector<Frame> heaviestFrames;
};

// Reads a speedscope file written by ToSpeedscope; throws std::runtime_error when the
// file is not one.
ProfileSummary Summarize(const nlohmann::json& speedscope, std::size_t lines = 20,
                         std::size_t frames = 10);
void PrintSummary(const ProfileSummary& summary, std::ostream& out);

// The page: chart data for every frame, the top lines, the heaviest frames; no network.
std::string ToHtml(const ProfileData& data, const ProfileSummary& summary);

}  // namespace tessel_tool
