#include "apps/tessel/RunProfile.h"

#include <lua.hpp>  // with luajit.h, inside extern "C"

#include <x86intrin.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "apps/tessel/ToolSupport.h"
#include "assets/ResourceCacheManager.h"
#include "core/LuaManager.h"
#include "platform/engine/Log.h"
#include "platform/script/BeatDriver.h"
#include "platform/script/LuaState.h"

namespace tessel_tool {
namespace {

// ~1 ms between samples, stacks by line.
constexpr const char kSamplerMode[] = "li1";
constexpr double kSampleMs = 1.0;
constexpr int kStackDepth = 64;
constexpr std::size_t kBudgetEntries = 5;
// Probed calls of one kind timed per frame; the ones after are left to the samples, so a
// frame of thousands of scripted components is not slowed by its marks.
constexpr int kProbedPerKind = 256;

// The kind a probed call is counted under, by engine::ProbeKind.
constexpr const char* kProbeKinds[] = {"timer",       "tween",  "flight", "ui event", "component",
                                       "main thread", "bundle", "render", "coroutine"};
static_assert(std::size(kProbeKinds) == engine::kProbeKindCount);

// Where the runtime's base scripts are (their chunk names start with it).
constexpr std::string_view kRuntimeScripts = "runtime/";

// A chunk name as the profile shows it: without Lua's "@" (file) or "=" (named) mark.
std::string_view ScriptName(const char* source) {
    if (source == nullptr)
        return "?";
    if (source[0] == '@' || source[0] == '=')
        return source + 1;
    return source;
}

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Times every beat dispatch and each handler in it. The beat events share one local
// dispatch function (runtime/Events.lua); its upvalue is replaced by this timed copy,
// which calls the handlers exactly as the original does (same error capture and
// reporting, taken from the original's upvalues). Returns false when the events are not
// the runtime's.
constexpr const char kTimedDispatch[] = R"lua(
local register, enterAddress, handlerAddress, leaveAddress = ...
local getinfo, getupvalue, setupvalue = debug.getinfo, debug.getupvalue, debug.setupvalue
local xpcall = xpcall

-- Entering and leaving are FFI calls, which compiled code makes directly. A handler's
-- time runs from its mark to the next mark or the dispatch's end: one call per handler.
-- The module stays loaded: its C type state must outlive every cdata made here.
local ffi = require("ffi")
local enter = ffi.cast("void (*)(int32_t)", enterAddress)
local handler = ffi.cast("void (*)(int32_t)", handlerAddress)
local leave = ffi.cast("void (*)(int32_t)", leaveAddress)

local function upvalue(fn, wanted)
  for i = 1, 255 do
    local name, value = getupvalue(fn, i)
    if name == nil then return nil end
    if name == wanted then return i, value end
  end
end

local event = rawget(_G, "UpdateBeat")
if type(event) ~= "table" or type(event.Dispatch) ~= "function" then return false end
local slot, original = upvalue(event.Dispatch, "dispatch")
if not slot then return false end
local _, capture = upvalue(original, "capture")
local _, report = upvalue(original, "report")
if not capture or not report then return false end

local function where(fn)
  local info = getinfo(fn, "S")
  local source = info.source or "?"
  local first = source:sub(1, 1)
  if first == "@" or first == "=" then source = source:sub(2) end
  return source, info.linedefined or 0
end

-- An event with more handlers than this is timed as a whole; the samples split it (a
-- mark costs about as much as an empty handler, in interpreted code).
local MARK_LIMIT = 64

-- By event name, and by handler record (one per event and function).
local dispatchIds = {}
local handlerIds = setmetatable({}, { __mode = "k" })

local function timed(event, ...)
  local list = event.handlers
  if #list == 0 then return end  -- nothing to time
  local name = event.name
  local id = dispatchIds[name]
  if not id then
    id = register(name, "", 0)
    dispatchIds[name] = id
  end
  enter(id)
  local marked = #list <= MARK_LIMIT
  for i = 1, #list do
    local h = list[i]
    if not h.removed then
      if marked then
        local hid = handlerIds[h]
        if not hid then
          hid = register(name, where(h.fn))
          handlerIds[h] = hid
        end
        handler(hid)
      end
      local ok, failure
      if h.obj ~= nil then
        ok, failure = xpcall(h.fn, capture, h.obj, ...)
      else
        ok, failure = xpcall(h.fn, capture, ...)
      end
      if not ok then
        report(h, failure)
      elseif h.lastError ~= nil then
        h.lastError = nil
      end
    end
  end
  leave(id)
end

setupvalue(event.Dispatch, slot, timed)
return true
)lua";

RunProfiler* Self(lua_State* L) {
    return static_cast<RunProfiler*>(lua_touserdata(L, lua_upvalueindex(1)));
}

int LuaRegister(lua_State* L) {
    const char* kind = luaL_checkstring(L, 1);
    const char* script = luaL_checkstring(L, 2);
    const int line = static_cast<int>(luaL_optinteger(L, 3, 0));
    lua_pushinteger(L, Self(L)->RegisterEntry(kind, script, line));
    return 1;
}

// The profiler the FFI calls reach; one profiled run per process.
RunProfiler* active = nullptr;

extern "C" void TesselProfileEnter(std::int32_t entry) {
    if (active != nullptr)
        active->Record(RunProfiler::RawKind::Enter, entry);
}

extern "C" void TesselProfileHandler(std::int32_t entry) {
    if (active != nullptr)
        active->Record(RunProfiler::RawKind::Handler, entry);
}

extern "C" void TesselProfileLeave(std::int32_t entry) {
    if (active != nullptr)
        active->Record(RunProfiler::RawKind::Leave, entry);
}

void OnSample(void* data, lua_State* L, int samples, int vmstate) {
    static_cast<RunProfiler*>(data)->Sample(L, samples, vmstate);
}

double ParseLimit(const std::string& part, const std::string& value) {
    std::size_t used = 0;
    double limit = 0;
    try {
        limit = std::stod(value, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != value.size() || !(limit > 0))
        throw std::invalid_argument("--budget: \"" + part + "\" needs a positive number");
    return limit;
}

std::string Number(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

std::string Ms(double value) {
    std::ostringstream text;
    text.setf(std::ios::fixed);
    text.precision(2);
    text << value << " ms";
    return text.str();
}

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

}  // namespace

Budget ParseBudget(const std::string& text) {
    Budget budget;
    std::stringstream parts(text);
    std::string part;
    while (std::getline(parts, part, ',')) {
        const auto equals = part.find('=');
        const std::string key = part.substr(0, equals);
        if (equals == std::string::npos)
            throw std::invalid_argument("--budget: \"" + part + "\" is not NAME=VALUE");
        const double limit = ParseLimit(part, part.substr(equals + 1));
        if (key == "frame_ms")
            budget.frameMs = limit;
        else if (key == "lua_heap_mb")
            budget.luaHeapMb = limit;
        else
            throw std::invalid_argument("--budget: unknown limit \"" + key +
                                        "\" (the limits are frame_ms and lua_heap_mb)");
    }
    if (!budget.frameMs && !budget.luaHeapMb)
        throw std::invalid_argument("--budget: no limit given");
    return budget;
}

void AddProfileOptions(CLI::App* command, ProfileOptions& options) {
    CLI::Option* profile =
        command->add_option("--profile", options.out,
                            "Profile the run: write OUT (speedscope JSON) and OUT.html "
                            "(see docs/profiling.md)");
    command
        ->add_option("--budget", options.budget,
                     "With --profile: limits per frame, frame_ms=X,lua_heap_mb=Y; a frame over "
                     "one makes the run exit with status 5")
        ->check([](const std::string& text) {
            try {
                ParseBudget(text);
                return std::string();
            } catch (const std::invalid_argument& error) {
                return std::string(error.what());
            }
        })
        ->needs(profile);
    command
        ->add_option("--budget-warmup", options.warmup,
                     "Frames at the start that the budget does not check")
        ->check(WholeNumber())
        ->needs(profile);
}

RunProfiler::RunProfiler(ProfileOptions options) : options_(std::move(options)) {
    if (!options_.budget.empty())
        budget_ = ParseBudget(options_.budget);
    data_.name = std::filesystem::path(options_.out).filename().string();
    origin_ = NowNs();
}

RunProfiler::~RunProfiler() {
    AtEnd();
}

int RunProfiler::RegisterEntry(std::string_view kind, std::string_view script, int line,
                               std::string_view label) {
    key_.assign(kind);
    key_ += '\n';
    key_ += label;
    key_ += '\n';
    key_ += script;
    key_ += '\n';
    key_ += std::to_string(line);
    if (const auto found = entryIds_.find(std::string_view(key_)); found != entryIds_.end())
        return found->second;
    const int id = static_cast<int>(data_.entries.size());
    entryIds_.emplace(key_, id);
    data_.entries.push_back({std::string(kind), std::string(script), line, std::string(label)});
    return id;
}

bool RunProfiler::Begin(engine::ProbeKind kind, const char* label) {
    const auto index = static_cast<std::size_t>(kind);
    if (++probedThisFrame_[index] > kProbedPerKind)
        return false;  // left to the samples
    int entry;
    if (label != nullptr && label[0] != '\0') {
        entry = RegisterEntry(kProbeKinds[index], "", 0, label);
    } else {
        if (kindEntries_.empty())
            kindEntries_.assign(std::size(kProbeKinds), -1);
        if (kindEntries_[index] < 0)
            kindEntries_[index] = RegisterEntry(kProbeKinds[index], "", 0);
        entry = kindEntries_[index];
    }
    probes_.push_back({raw_.size(), entry, false});
    wantsScriptCalls = true;
    Record(RawKind::Enter, entry);
    return true;
}

void RunProfiler::End() {
    if (probes_.empty())
        return;  // opened before this frame's records began
    const int entry = probes_.back().entry;
    probes_.pop_back();
    wantsScriptCalls = !probes_.empty() && !probes_.back().named;
    Record(RawKind::Leave, entry);
}

void RunProfiler::NameOpenProbe(const char* source, int line) {
    OpenProbe& open = probes_.back();
    open.named = true;
    wantsScriptCalls = false;
    // Most calls name an entry named before: found by the chunk name's address, and
    // checked by its text (the address may have been reused by another chunk).
    const NameKey key{open.entry, source, line};
    const auto cached = names_.find(key);
    const std::string_view script = ScriptName(source);
    if (cached != names_.end() &&
        data_.entries[static_cast<std::size_t>(cached->second)].script == script) {
        open.entry = cached->second;
    } else {
        const ProfileEntry unnamed = data_.entries[static_cast<std::size_t>(open.entry)];
        open.entry = RegisterEntry(unnamed.kind, script, line, unnamed.label);
        names_[key] = open.entry;
    }
    raw_[open.raw].entry = open.entry;
}

void RunProfiler::ScriptCall(void* state, int ref) {
    if (probes_.empty() || probes_.back().named)
        return;
    lua_State* L = static_cast<lua_State*>(state);
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    if (lua_type(L, -1) != LUA_TFUNCTION) {
        lua_pop(L, 1);
        return;
    }
    lua_Debug info;
    lua_getinfo(L, ">S", &info);  // pops the function
    NameOpenProbe(info.source, info.linedefined);
}

void RunProfiler::ScriptResume(void* coroutine) {
    if (probes_.empty() || probes_.back().named)
        return;
    // The innermost line of the game's scripts: a wait yields from inside the runtime's
    // own scripts or a bound C function.
    lua_State* co = static_cast<lua_State*>(coroutine);
    lua_Debug info;
    for (int level = 0; lua_getstack(co, level, &info); ++level) {
        if (lua_getinfo(co, "Sl", &info) && info.currentline > 0 &&
            !ScriptName(info.source).starts_with(kRuntimeScripts)) {
            NameOpenProbe(info.source, info.currentline);
            return;
        }
    }
}

void RunProfiler::Record(RawKind kind, int entry) {
    raw_.push_back({kind, entry, __rdtsc()});
    if (kind == RawKind::Enter)
        ++depth_;
    else if (kind == RawKind::Leave && depth_ > 0)
        --depth_;
}

// The frame's raw events as nested events in milliseconds: the time stamp counter is
// mapped linearly onto the frame's start and end. A handler mark closes the handler
// before it in the same dispatch; a leave closes what its dispatch still holds open. A
// leave without its enter (a dispatch that began before the profiler) is dropped, and
// what is open at the frame's end closes there.
void RunProfiler::ConvertEvents(ProfileFrame& frame, std::uint64_t startTsc, std::uint64_t endTsc) {
    const double msPerTick =
        endTsc > startTsc ? frame.Ms() / static_cast<double>(endTsc - startTsc) : 0.0;
    const int entries = static_cast<int>(data_.entries.size());
    std::vector<OpenEntry>& open = open_;
    open.clear();
    std::vector<ProfileEvent>& events = data_.events;
    frame.firstEvent = events.size();
    auto close = [&](double at) {
        events.push_back({open.back().entry, false, at});
        open.pop_back();
    };
    for (const RawEvent& raw : raw_) {
        if (raw.entry < 0 || raw.entry >= entries)
            continue;
        const double at = frame.start + static_cast<double>(raw.tsc - startTsc) * msPerTick;
        switch (raw.kind) {
            case RawKind::Enter:
                open.push_back({raw.entry, false});
                events.push_back({raw.entry, true, at});
                break;
            case RawKind::Handler:
                if (!open.empty() && open.back().handler)
                    close(at);
                open.push_back({raw.entry, true});
                events.push_back({raw.entry, true, at});
                break;
            case RawKind::Leave: {
                const auto dispatch = std::find_if(
                    open.rbegin(), open.rend(),
                    [&](const OpenEntry& o) { return !o.handler && o.entry == raw.entry; });
                if (dispatch == open.rend())
                    break;
                const std::size_t keep = static_cast<std::size_t>(open.rend() - dispatch) - 1;
                while (open.size() > keep)
                    close(at);
                break;
            }
        }
    }
    while (!open.empty())
        close(frame.end);
    frame.endEvent = events.size();
    raw_.clear();
}

void RunProfiler::Sample(lua_State* L, int samples, int vmstate) {
    if (data_.frames.empty())
        return;
    std::size_t length = 0;
    const char* dump = luaJIT_profile_dumpstack(L, "pl;", -kStackDepth, &length);
    std::string stack(dump != nullptr ? dump : "", length);
    while (!stack.empty() && stack.back() == ';')
        stack.pop_back();
    const double weight = samples * kSampleMs;
    const double at = static_cast<double>(NowNs() - origin_) / 1e6;
    auto [it, inserted] = stackIds_.emplace(stack, static_cast<int>(data_.stacks.size()));
    if (inserted)
        data_.stacks.push_back(stack);
    data_.samples.push_back({it->second, weight, at});
    if (depth_ > 0)
        return;  // inside a timed entry, whose time is exact
    int entry;
    if (vmstate == 'G')
        entry = RegisterEntry("gc", "", 0);
    else if (L != main_)
        entry = RegisterEntry("coroutine", "", 0);
    else {
        const std::string outermost = stack.substr(0, stack.find(';'));
        const auto colon = outermost.rfind(':');
        int line = 0;
        if (colon != std::string::npos)
            line = std::atoi(outermost.c_str() + colon + 1);
        entry = RegisterEntry("script callback", outermost.substr(0, colon), line);
    }
    data_.frames.back().sampledMs[entry] += weight;
}

void RunProfiler::StartOnHost() {
    Tessel::LuaManager* host = Tessel::LuaManager::Instance();
    if (host == nullptr || host->loop() == nullptr || host->lua() == nullptr)
        return;
    lua_State* L = host->lua()->L();
    main_ = L;
    const int top = lua_gettop(L);
    if (luaL_loadbuffer(L, kTimedDispatch, sizeof kTimedDispatch - 1, "=tessel profile") != 0)
        throw std::logic_error(lua_tostring(L, -1));
    lua_pushlightuserdata(L, this);
    lua_pushcclosure(L, LuaRegister, 1);
    lua_pushlightuserdata(L, reinterpret_cast<void*>(&TesselProfileEnter));
    lua_pushlightuserdata(L, reinterpret_cast<void*>(&TesselProfileHandler));
    lua_pushlightuserdata(L, reinterpret_cast<void*>(&TesselProfileLeave));
    active = this;
    engine::SetFrameProbe(this);
    if (lua_pcall(L, 4, 1, 0) != 0 || !lua_toboolean(L, -1))
        engine::Log::Warning(
            "--profile: the beat events are not the runtime's; beats are only sampled");
    lua_settop(L, top);
    luaJIT_profile_start(L, kSamplerMode, OnSample, this);
    sampling_ = true;
}

void RunProfiler::BeforeFrame(long frame) {
    if (main_ == nullptr)
        StartOnHost();
    ProfileFrame record;
    record.number = frame;
    raw_.clear();
    probes_.clear();
    wantsScriptCalls = false;
    probedThisFrame_.fill(0);
    depth_ = 0;
    frameTsc_ = __rdtsc();
    record.start = static_cast<double>(NowNs() - origin_) / 1e6;
    data_.frames.push_back(std::move(record));
}

void RunProfiler::AfterFrame(long) {
    ProfileFrame& frame = data_.frames.back();
    frame.end = static_cast<double>(NowNs() - origin_) / 1e6;
    ConvertEvents(frame, frameTsc_, __rdtsc());
    const Tessel::LuaManager* host = Tessel::LuaManager::Instance();
    if (main_ != nullptr && host != nullptr && host->lua() != nullptr) {
        const int kb = lua_gc(main_, LUA_GCCOUNT, 0);
        const int bytes = lua_gc(main_, LUA_GCCOUNTB, 0);
        frame.luaHeapMb = (kb * 1024.0 + bytes) / (1024.0 * 1024.0);
    }
    frame.bundleCacheEntries = Tessel::ResourceCacheManager::Instance().assetList().size();
    CheckBudget(frame);
}

void RunProfiler::CheckBudget(const ProfileFrame& frame) {
    if (!breach_.empty() || frame.number <= options_.warmup)
        return;
    std::string over;
    if (budget_.frameMs && frame.Ms() > *budget_.frameMs)
        over = "the frame took " + Ms(frame.Ms()) + ", over frame_ms=" + Number(*budget_.frameMs);
    else if (budget_.luaHeapMb && frame.luaHeapMb > *budget_.luaHeapMb)
        over = "the Lua heap held " + Number(frame.luaHeapMb) +
               " MB, over lua_heap_mb=" + Number(*budget_.luaHeapMb);
    if (over.empty())
        return;
    breach_ = "tessel: budget exceeded in frame " + std::to_string(frame.number) + ": " + over;
    for (const auto& [name, ms] : HeaviestEntries(data_, frame, kBudgetEntries))
        breach_ += "\n  " + Ms(ms) + "  " + name;
}

void RunProfiler::AtEnd() {
    if (sampling_ && Tessel::LuaManager::Instance() != nullptr &&
        Tessel::LuaManager::Instance()->lua() != nullptr)
        luaJIT_profile_stop(main_);
    sampling_ = false;
    main_ = nullptr;
    if (active == this)
        active = nullptr;
    if (engine::ActiveProbe() == this)
        engine::SetFrameProbe(nullptr);
}

void RunProfiler::Finish() {
    AtEnd();
    const nlohmann::json speedscope = ToSpeedscope(data_);
    WriteFile(options_.out, speedscope.dump());
    WriteFile(options_.out + ".html", ToHtml(data_, Summarize(speedscope)));
    std::cout << "tessel: profile: wrote " << options_.out << " and " << options_.out << ".html ("
              << data_.frames.size() << " frames)" << std::endl;
    if (!breach_.empty()) {
        std::cerr << breach_ << '\n';
        throw ExitWithStatus(kBudgetExit);
    }
}

}  // namespace tessel_tool
