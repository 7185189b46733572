#include "apps/tessel/ProfileData.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace tessel_tool {
namespace {

using Json = nlohmann::json;

constexpr const char kFramePrefix[] = "frame ";
constexpr const char kEngineKind[] = "engine";
// A frame's entries in the summary: the heaviest few, none too small to print.
constexpr std::size_t kEntriesPerFrame = 5;
constexpr double kShownMs = 0.005;

// Kinds in the order the chart stacks them.
constexpr const char* kKindOrder[] = {
    "FixedUpdateBeat", "UpdateBeat", "component",       "timer",  "tween",
    "flight",          "ui event",   "coroutine",       "bundle", "main thread",
    "LateUpdateBeat",  "render",     "script callback", "gc",     kEngineKind};

std::size_t KindRank(const std::string& kind) {
    const auto* found = std::find(std::begin(kKindOrder), std::end(kKindOrder), kind);
    return static_cast<std::size_t>(found - std::begin(kKindOrder));
}

struct Span {
    int entry;
    int depth;
    double start;
    double end;
    double childMs = 0;
};

// The frame's events as spans with their depth and the time of their children.
std::vector<Span> SpansOf(const ProfileData& data, const ProfileFrame& frame) {
    std::vector<Span> spans;
    std::vector<std::size_t> open;
    for (const ProfileEvent& event : EventsOf(data, frame)) {
        if (event.open) {
            open.push_back(spans.size());
            spans.push_back({event.entry, static_cast<int>(open.size()), event.at, event.at});
            continue;
        }
        Span& span = spans[open.back()];
        span.end = event.at;
        open.pop_back();
        if (!open.empty())
            spans[open.back()].childMs += span.end - span.start;
    }
    return spans;
}

// The sampled entries' estimates (whole sampling intervals) fitted into the part of the
// frame that no exact span covers, so a frame's parts never add up to more than it took.
std::map<int, double> SampledShares(const ProfileFrame& frame, double exactMs) {
    double sampled = 0;
    for (const auto& [entry, ms] : frame.sampledMs)
        sampled += ms;
    const double untimed = std::max(0.0, frame.Ms() - exactMs);
    if (sampled <= untimed)
        return frame.sampledMs;
    std::map<int, double> shares;
    for (const auto& [entry, ms] : frame.sampledMs)
        shares[entry] = ms * untimed / sampled;
    return shares;
}

void AddTo(NamedMs& list, const std::string& name, double ms) {
    for (auto& [existing, total] : list)
        if (existing == name) {
            total += ms;
            return;
        }
    list.emplace_back(name, ms);
}

void SortHeaviestFirst(NamedMs& list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
}

std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

Json FrameJson(const std::string& name, const std::string& script, int line) {
    Json frame = {{"name", name}};
    if (!script.empty()) {
        frame["file"] = script;
        frame["line"] = line;
    }
    return frame;
}

// "game/Hot.lua:12" -> script and line (0 when there is no line).
std::pair<std::string, int> SplitLine(const std::string& location) {
    const auto colon = location.rfind(':');
    if (colon == std::string::npos || colon + 1 == location.size())
        return {location, 0};
    try {
        return {location.substr(0, colon), std::stoi(location.substr(colon + 1))};
    } catch (const std::exception&) {
        return {location, 0};
    }
}

Json SampledProfile(const ProfileData& data, Json& frames, double endValue) {
    std::map<std::string, int> frameIds;
    auto frameOf = [&](const std::string& location) {
        auto [it, inserted] = frameIds.emplace(location, static_cast<int>(frames.size()));
        if (inserted) {
            const auto [script, line] = SplitLine(location);
            frames.push_back(FrameJson(location, line > 0 ? script : "", line));
        }
        return it->second;
    };
    std::vector<Json> stacks;
    for (const std::string& stack : data.stacks) {
        Json indices = Json::array();
        std::size_t begin = 0;
        while (begin < stack.size()) {
            std::size_t end = stack.find(';', begin);
            if (end == std::string::npos)
                end = stack.size();
            if (end > begin)
                indices.push_back(frameOf(stack.substr(begin, end - begin)));
            begin = end + 1;
        }
        stacks.push_back(std::move(indices));
    }
    Json samples = Json::array();
    Json weights = Json::array();
    for (const ProfileSample& sample : data.samples) {
        samples.push_back(stacks[static_cast<std::size_t>(sample.stack)]);
        weights.push_back(sample.weight);
    }
    return {{"type", "sampled"}, {"name", "Lua samples"}, {"unit", "milliseconds"},
            {"startValue", 0},   {"endValue", endValue},  {"samples", samples},
            {"weights", weights}};
}

Json EventedProfile(const ProfileData& data, Json& frames, double endValue) {
    const int entryBase = static_cast<int>(frames.size());
    for (const ProfileEntry& entry : data.entries)
        frames.push_back(FrameJson(entry.Name(), entry.script, entry.line));
    Json events = Json::array();
    for (const ProfileFrame& frame : data.frames) {
        const int frameId = static_cast<int>(frames.size());
        frames.push_back(FrameJson(kFramePrefix + std::to_string(frame.number), "", 0));
        events.push_back({{"type", "O"}, {"frame", frameId}, {"at", frame.start}});
        for (const ProfileEvent& event : EventsOf(data, frame))
            events.push_back({{"type", event.open ? "O" : "C"},
                              {"frame", entryBase + event.entry},
                              {"at", std::clamp(event.at, frame.start, frame.end)}});
        events.push_back({{"type", "C"}, {"frame", frameId}, {"at", frame.end}});
    }
    return {{"type", "evented"}, {"name", "frame timeline"}, {"unit", "milliseconds"},
            {"startValue", 0},   {"endValue", endValue},     {"events", events}};
}

const Json& ProfileOfType(const Json& speedscope, const char* type) {
    if (!speedscope.is_object() || !speedscope.contains("profiles") ||
        !speedscope["profiles"].is_array())
        throw std::runtime_error("not a speedscope file (no profiles)");
    for (const Json& profile : speedscope["profiles"])
        if (profile.value("type", "") == type)
            return profile;
    throw std::runtime_error(std::string("the profile has no ") + type + " part");
}

std::string FrameName(const Json& frames, const Json& index) {
    if (!index.is_number_integer() || index.get<long>() < 0 ||
        index.get<std::size_t>() >= frames.size())
        throw std::runtime_error("a frame index is out of range");
    return frames[index.get<std::size_t>()].value("name", "?");
}

NamedMs TopLines(const Json& frames, const Json& sampled, std::size_t count) {
    NamedMs lines;
    const Json& samples = sampled.at("samples");
    const Json& weights = sampled.at("weights");
    for (std::size_t i = 0; i < samples.size() && i < weights.size(); ++i)
        if (!samples[i].empty())
            AddTo(lines, FrameName(frames, samples[i].back()), weights[i].get<double>());
    SortHeaviestFirst(lines);
    if (lines.size() > count)
        lines.resize(count);
    return lines;
}

std::vector<ProfileSummary::Frame> HeaviestFrames(const Json& frames, const Json& evented,
                                                  std::size_t count) {
    struct Open {
        std::string name;
        double at;
        double childMs = 0;
    };
    std::vector<ProfileSummary::Frame> result;
    std::vector<Open> open;
    for (const Json& event : evented.at("events")) {
        const double at = event.at("at").get<double>();
        if (event.at("type") == "O") {
            open.push_back({FrameName(frames, event.at("frame")), at});
            if (open.size() == 1)
                result.push_back({open.back().name, 0, {}});
            continue;
        }
        if (open.empty())
            throw std::runtime_error("the timeline closes more than it opened");
        const Open closed = open.back();
        open.pop_back();
        const double ms = at - closed.at;
        if (open.empty()) {
            // What no timed entry covered: the engine's own work and untimed callbacks.
            result.back().ms = ms;
            if (ms > closed.childMs)
                AddTo(result.back().entries, kEngineKind, ms - closed.childMs);
        } else {
            open.back().childMs += ms;
            AddTo(result.back().entries, closed.name, ms - closed.childMs);
        }
    }
    std::stable_sort(result.begin(), result.end(),
                     [](const auto& a, const auto& b) { return a.ms > b.ms; });
    if (result.size() > count)
        result.resize(count);
    for (auto& frame : result) {
        std::erase_if(frame.entries, [](const auto& entry) { return entry.second < kShownMs; });
        SortHeaviestFirst(frame.entries);
        if (frame.entries.size() > kEntriesPerFrame)
            frame.entries.resize(kEntriesPerFrame);
    }
    return result;
}

// Text safe inside a <script> element.
std::string ScriptSafe(std::string text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '<')
            out += "\\u003c";
        else
            out += c;
    }
    return out;
}

constexpr const char kPageHead[] = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Tessel profile</title>
<style>
body{font:14px sans-serif;margin:1em 2em;color:#222}
canvas{border:1px solid #ccc}
table{border-collapse:collapse;margin:.5em 0 1.5em}
td,th{padding:2px 10px;text-align:left;border-bottom:1px solid #eee}
td.ms{text-align:right;font-family:monospace}
.key span{display:inline-block;width:12px;height:12px;margin:0 4px 0 12px}
</style></head><body>
<h1>Frame profile</h1>
<p id="about"></p>
<canvas id="chart" width="1200" height="320"></canvas>
<div class="key" id="key"></div>
<h2>Top lines by self time</h2><table id="lines"></table>
<h2>Heaviest frames</h2><table id="frames"></table>
<script type="application/json" id="profile-data">)";

constexpr const char kPageTail[] = R"(</script>
<script>
(function () {
  var data = JSON.parse(document.getElementById('profile-data').textContent);
  var colours = ['#4e79a7', '#f28e2b', '#e15759', '#76b7b2', '#59a14f', '#edc948', '#b07aa1',
                 '#ff9da7', '#9c755f', '#bab0ac'];
  var kinds = [];
  data.frames.forEach(function (f) {
    Object.keys(f.kinds).forEach(function (k) { if (kinds.indexOf(k) < 0) kinds.push(k); });
  });
  var canvas = document.getElementById('chart'), g = canvas.getContext('2d');
  var budget = 16.7, top = budget * 1.5;
  data.frames.forEach(function (f) { top = Math.max(top, f.ms); });
  var h = canvas.height - 20, w = Math.max(1, canvas.width / Math.max(1, data.frames.length));
  data.frames.forEach(function (f, i) {
    var y = h;
    kinds.forEach(function (k, c) {
      var ms = f.kinds[k] || 0, bar = ms / top * h;
      g.fillStyle = colours[c % colours.length];
      g.fillRect(i * w, y - bar, Math.max(w - (w > 3 ? 1 : 0), 1), bar);
      y -= bar;
    });
  });
  g.strokeStyle = '#c00';
  g.beginPath(); g.moveTo(0, h - budget / top * h); g.lineTo(canvas.width, h - budget / top * h);
  g.stroke();
  g.fillStyle = '#c00'; g.fillText('16.7 ms', 4, h - budget / top * h - 4);
  var key = document.getElementById('key');
  kinds.forEach(function (k, c) {
    var s = document.createElement('span'); s.style.background = colours[c % colours.length];
    key.appendChild(s); key.appendChild(document.createTextNode(k));
  });
  function row(table, cells) {
    var tr = document.createElement('tr');
    cells.forEach(function (c, i) {
      var td = document.createElement('td'); td.textContent = c;
      if (i === 1) td.className = 'ms'; tr.appendChild(td);
    });
    table.appendChild(tr);
  }
  var lines = document.getElementById('lines');
  data.topLines.forEach(function (l) { row(lines, [l[0], l[1].toFixed(1) + ' ms']); });
  var frames = document.getElementById('frames');
  data.heaviestFrames.forEach(function (f) {
    row(frames, [f.name, f.ms.toFixed(2) + ' ms', f.entries.map(function (e) {
      return e[0] + ' ' + e[1].toFixed(2) + ' ms'; }).join(', ')]);
  });
  document.getElementById('about').textContent = data.name + ': ' + data.frames.length +
    ' frames';
})();
</script></body></html>
)";

}  // namespace

std::span<const ProfileEvent> EventsOf(const ProfileData& data, const ProfileFrame& frame) {
    return std::span<const ProfileEvent>(data.events)
        .subspan(frame.firstEvent, frame.endEvent - frame.firstEvent);
}

std::string ProfileEntry::Name() const {
    std::string name = kind;
    if (!label.empty())
        name += " " + label;
    if (!script.empty())
        name += " " + script + ":" + std::to_string(line);
    return name;
}

NamedMs FrameKinds(const ProfileData& data, const ProfileFrame& frame) {
    NamedMs kinds;
    double covered = 0;
    for (const Span& span : SpansOf(data, frame)) {
        if (span.depth != 1)
            continue;
        const double ms = span.end - span.start;
        AddTo(kinds, data.entries[static_cast<std::size_t>(span.entry)].kind, ms);
        covered += ms;
    }
    for (const auto& [entry, ms] : SampledShares(frame, covered)) {
        AddTo(kinds, data.entries[static_cast<std::size_t>(entry)].kind, ms);
        covered += ms;
    }
    const double rest = frame.Ms() - covered;
    if (rest > 0)
        AddTo(kinds, kEngineKind, rest);
    std::stable_sort(kinds.begin(), kinds.end(), [](const auto& a, const auto& b) {
        return KindRank(a.first) < KindRank(b.first);
    });
    return kinds;
}

NamedMs HeaviestEntries(const ProfileData& data, const ProfileFrame& frame, std::size_t count) {
    NamedMs entries;
    double covered = 0;
    for (const Span& span : SpansOf(data, frame)) {
        const double ms = span.end - span.start;
        AddTo(entries, data.entries[static_cast<std::size_t>(span.entry)].Name(),
              ms - span.childMs);
        if (span.depth == 1)
            covered += ms;
    }
    for (const auto& [entry, ms] : SampledShares(frame, covered)) {
        AddTo(entries, data.entries[static_cast<std::size_t>(entry)].Name() + " (sampled)", ms);
        covered += ms;
    }
    if (frame.Ms() > covered)
        AddTo(entries, kEngineKind, frame.Ms() - covered);
    SortHeaviestFirst(entries);
    if (entries.size() > count)
        entries.resize(count);
    return entries;
}

Json ToSpeedscope(const ProfileData& data) {
    const double endValue = data.frames.empty() ? 0 : data.frames.back().end;
    Json frames = Json::array();
    Json sampled = SampledProfile(data, frames, endValue);
    Json evented = EventedProfile(data, frames, endValue);
    return {{"$schema", "https://www.speedscope.app/file-format-schema.json"},
            {"name", data.name},
            {"exporter", "tessel"},
            {"activeProfileIndex", 1},
            {"shared", {{"frames", frames}}},
            {"profiles", Json::array({sampled, evented})}};
}

ProfileSummary Summarize(const Json& speedscope, std::size_t lines, std::size_t frames) {
    try {
        const Json& shared = speedscope.at("shared").at("frames");
        return {TopLines(shared, ProfileOfType(speedscope, "sampled"), lines),
                HeaviestFrames(shared, ProfileOfType(speedscope, "evented"), frames)};
    } catch (const Json::exception& error) {
        throw std::runtime_error(std::string("not a profile written by tessel: ") + error.what());
    }
}

void PrintSummary(const ProfileSummary& summary, std::ostream& out) {
    out << "top lines by self time (sampled):\n";
    if (summary.topLines.empty())
        out << "  (no samples)\n";
    for (const auto& [line, ms] : summary.topLines)
        out << "  " << Fixed(ms, 1) << " ms  " << line << '\n';
    out << "heaviest frames:\n";
    for (const auto& frame : summary.heaviestFrames) {
        out << "  " << frame.name << ": " << Fixed(frame.ms, 2) << " ms\n";
        for (const auto& [entry, ms] : frame.entries)
            out << "    " << Fixed(ms, 2) << " ms  " << entry << '\n';
    }
}

std::string ToHtml(const ProfileData& data, const ProfileSummary& summary) {
    Json frames = Json::array();
    for (const ProfileFrame& frame : data.frames) {
        Json kinds = Json::object();
        for (const auto& [kind, ms] : FrameKinds(data, frame))
            kinds[kind] = ms;
        frames.push_back({{"n", frame.number},
                          {"ms", frame.Ms()},
                          {"heapMb", frame.luaHeapMb},
                          {"cacheEntries", frame.bundleCacheEntries},
                          {"kinds", kinds}});
    }
    Json heaviest = Json::array();
    for (const auto& frame : summary.heaviestFrames)
        heaviest.push_back({{"name", frame.name}, {"ms", frame.ms}, {"entries", frame.entries}});
    const Json page = {{"name", data.name},
                       {"frames", frames},
                       {"topLines", summary.topLines},
                       {"heaviestFrames", heaviest}};
    return kPageHead + ScriptSafe(page.dump()) + kPageTail;
}

}  // namespace tessel_tool
