#include "platform/script/debug/Debugger.h"

#include <luajit.h>

#include <algorithm>
#include <cstring>

#include "platform/script/LuaRef.h"
#include "platform/script/LuaState.h"

namespace script::debug {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

constexpr int kMainThreadId = 1;
// Polls (two a frame) between two looks for coroutines that started or ended and for
// scripts a live reload changed.
constexpr long kThreadScanPolls = 120;
// Stack frames listed at most per stackTrace request.
constexpr int kMaxFrames = 200;

// The debugger the hooks report to (main thread only; one per process).
Debugger* current = nullptr;

int Depth(lua_State* L) {
    lua_Debug ar;
    int depth = 0;
    while (lua_getstack(L, depth, &ar))
        ++depth;
    return depth;
}

const char* CategoryOf(engine::LogSeverity severity) {
    return severity == engine::LogSeverity::Info ? "stdout" : "stderr";
}

int IntArgument(const json& arguments, const char* name, int fallback) {
    const auto found = arguments.find(name);
    return found != arguments.end() && found->is_number_integer() ? found->get<int>() : fallback;
}

std::string StringArgument(const json& arguments, const char* name) {
    const auto found = arguments.find(name);
    return found != arguments.end() && found->is_string() ? found->get<std::string>() : "";
}

std::string SourceKey(const json& source) {
    const std::string path = StringArgument(source, "path");
    return path.empty() ? StringArgument(source, "name") : path;
}

// Installed over the globals while "all errors" is armed: pcall and xpcall that pass
// each error through the debugger's handler before the caller sees it.
constexpr const char kCaughtWrappers[] = R"(
local notify = ...
local xpcall0 = xpcall
local pcall1 = function(f, ...) return xpcall0(f, notify, ...) end
local xpcall1 = function(f, handler, ...)
  return xpcall0(f, function(message) notify(message) return handler(message) end, ...)
end
return pcall1, xpcall1, pcall, xpcall
)";

}  // namespace

Debugger::Debugger(int port, DebugTarget target)
    : server_(port),
      target_(std::move(target)),
      sources_(target_.sourceDir),
      logHandler_([this](const std::string& message, const std::string& stackTrace,
                         engine::LogSeverity severity) {
          std::string text = message + "\n";
          if (severity == engine::LogSeverity::Exception && !stackTrace.empty())
              text += stackTrace + (stackTrace.ends_with('\n') ? "" : "\n");
          Output(CategoryOf(severity), text);
      }) {
    scratch_ = luaL_newstate();
    luaL_openlibs(scratch_);
    current = this;
    SetScriptErrorObserver(&Debugger::OnScriptError);
    LuaState::SetStartObserver(&Debugger::OnStateStart);
    engine::Log::Subscribe(logHandler_);
}

Debugger::~Debugger() {
    engine::Log::Unsubscribe(logHandler_);
    SetScriptErrorObserver(nullptr);
    LuaState::SetStartObserver(nullptr);
    if (L_ && target_.state() == L_)
        Detach();
    current = nullptr;
    lua_close(scratch_);
}

void Debugger::SendEvent(const std::string& event, json body) {
    server_.Send({{"type", "event"}, {"event", event}, {"body", std::move(body)}});
}

void Debugger::Output(const std::string& category, const std::string& text) {
    SendEvent("output", {{"category", category}, {"output", text}});
}

// --- following the state ---

void Debugger::Poll() {
    Follow(target_.state ? target_.state() : nullptr);
    while (const auto incoming = server_.Receive(0ms))
        Handle(*incoming);
    if (attached_ && L_ && ++polls_ % kThreadScanPolls == 0) {
        ScanThreads();
        CheckReloads();
    }
}

void Debugger::WaitForConfiguration() {
    while (!configured_) {
        if (const auto incoming = server_.Receive(100ms))
            Handle(*incoming);
    }
}

void Debugger::End(int exitCode) {
    if (!connected_)
        return;
    SendEvent("terminated");
    SendEvent("exited", {{"exitCode", exitCode}});
}

void Debugger::Follow(lua_State* L) {
    if (L == L_)
        return;
    // The old state is closed: forget what belonged to it without touching it.
    L_ = L;
    threadTableRef_ = LUA_NOREF;
    functionBreaksRef_ = LUA_NOREF;
    caughtWrapped_ = false;
    liveThreads_.clear();
    step_ = {};
    if (!L_)
        return;
    lua_newtable(L_);
    lua_createtable(L_, 0, 1);
    lua_pushliteral(L_, "kv");
    lua_setfield(L_, -2, "__mode");
    lua_setmetatable(L_, -2);
    threadTableRef_ = luaL_ref(L_, LUA_REGISTRYINDEX);
    if (attached_)
        Attach();
    ReplaceBreakpoints();
}

void Debugger::Attach() {
    attached_ = true;
    raiseTerminate_ = false;
    if (!L_)
        return;
    luaJIT_setmode(L_, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_FLUSH);
    luaJIT_setmode(L_, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
    UpdateHook();
    UpdateCaughtErrors();
}

void Debugger::Detach() {
    attached_ = false;
    breakpoints_.Clear();
    sourceRequests_.clear();
    stopOnCaught_ = stopOnUncaught_ = pauseAtNextLine_ = false;
    step_ = {};
    if (!L_)
        return;
    if (functionBreaksRef_ != LUA_NOREF) {
        luaL_unref(L_, LUA_REGISTRYINDEX, functionBreaksRef_);
        functionBreaksRef_ = LUA_NOREF;
    }
    UpdateCaughtErrors();
    lua_sethook(L_, nullptr, 0, 0);
    if (target_.jitAllowed)
        luaJIT_setmode(L_, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_ON);
}

bool Debugger::armed() const {
    return !breakpoints_.empty() || step_.mode != StepMode::None || pauseAtNextLine_;
}

void Debugger::UpdateHook() {
    if (!attached_ || !L_)
        return;
    int mask = LUA_MASKCOUNT;
    if (armed())
        mask |= LUA_MASKLINE;
    if (step_.mode == StepMode::Over || step_.mode == StepMode::Out)
        mask |= LUA_MASKRET;
    if (functionBreaksRef_ != LUA_NOREF)
        mask |= LUA_MASKCALL;
    lua_sethook(L_, &Debugger::Hook, mask, kPauseCheckInstructions);
}

// pcall and xpcall are replaced while "all errors" is armed, and put back after.
void Debugger::UpdateCaughtErrors() {
    if (!L_ || caughtWrapped_ == (stopOnCaught_ && attached_))
        return;
    const int top = lua_gettop(L_);
    if (!caughtWrapped_) {
        luaL_loadbuffer(L_, kCaughtWrappers, sizeof kCaughtWrappers - 1, "=debugger");
        lua_pushcfunction(L_, &Debugger::OnCaughtError);
        if (lua_pcall(L_, 1, 4, 0) != 0) {
            lua_settop(L_, top);
            return;
        }
        // Keep the originals in the registry table of threads, under string keys.
        lua_rawgeti(L_, LUA_REGISTRYINDEX, threadTableRef_);
        lua_pushvalue(L_, -3);
        lua_setfield(L_, -2, "pcall");
        lua_pushvalue(L_, -2);
        lua_setfield(L_, -2, "xpcall");
        lua_pop(L_, 3);
        lua_setglobal(L_, "xpcall");
        lua_setglobal(L_, "pcall");
        caughtWrapped_ = true;
    } else {
        lua_rawgeti(L_, LUA_REGISTRYINDEX, threadTableRef_);
        lua_getfield(L_, -1, "pcall");
        lua_setglobal(L_, "pcall");
        lua_getfield(L_, -1, "xpcall");
        lua_setglobal(L_, "xpcall");
        caughtWrapped_ = false;
    }
    lua_settop(L_, top);
}

// --- hooks ---

void Debugger::Hook(lua_State* L, lua_Debug* ar) {
    Debugger* self = current;
    if (!self || self->inHook_ || self->stopped_)
        return;
    self->inHook_ = true;
    switch (ar->event) {
        case LUA_HOOKCOUNT:
            if (self->server_.TakePause())
                self->Stop(L, "pause", "");
            break;
        case LUA_HOOKLINE:
            self->OnLine(L, ar);
            break;
        case LUA_HOOKRET:
            // Returning from the frame a step started in: stop at the next line anywhere.
            if (L == self->step_.L && Depth(L) <= self->step_.depth)
                self->step_.mode = StepMode::Into;
            break;
        case LUA_HOOKCALL:
            if (self->functionBreaksRef_ != LUA_NOREF && lua_getinfo(L, "f", ar)) {
                lua_rawgeti(L, LUA_REGISTRYINDEX, self->functionBreaksRef_);
                lua_pushvalue(L, -2);
                lua_rawget(L, -2);
                const bool hit = !lua_isnil(L, -1);
                lua_pop(L, 3);
                if (hit) {
                    self->step_ = {StepMode::Into, L, 0, "function breakpoint"};
                    self->UpdateHook();
                }
            }
            break;
        default:
            break;
    }
    self->inHook_ = false;
    if (self->raiseTerminate_) {
        self->raiseTerminate_ = false;
        luaL_where(L, 0);
        lua_pushliteral(L, "terminated by the debugger");
        lua_concat(L, 2);
        lua_error(L);
    }
}

void Debugger::OnLine(lua_State* L, lua_Debug* ar) {
    if (pauseAtNextLine_ || server_.TakePause()) {
        Stop(L, "pause", "");
        return;
    }
    switch (step_.mode) {
        case StepMode::None:
            break;
        case StepMode::Into:
            Stop(L, step_.reason, "");
            return;
        case StepMode::Over:
            if (L == step_.L && Depth(L) <= step_.depth) {
                Stop(L, "step", "");
                return;
            }
            break;
        case StepMode::Out:
            if (L == step_.L && Depth(L) < step_.depth) {
                Stop(L, "step", "");
                return;
            }
            break;
    }
    if (!breakpoints_.armed(ar->currentline) || !lua_getinfo(L, "S", ar))
        return;
    const std::optional<std::string> script = ScriptNameOfChunk(ar->source);
    if (!script)
        return;
    if (LineBreakpoint* breakpoint = breakpoints_.Find(*script, ar->currentline))
        OnBreakpoint(L, *breakpoint, *script);
}

void Debugger::OnBreakpoint(lua_State* L, LineBreakpoint& breakpoint, const std::string& script) {
    const FrameRef frame{L, 0};
    if (!breakpoint.condition.empty()) {
        DebugValues& values = Values();
        const int top = lua_gettop(L_);
        const bool ran = values.Run(frame, breakpoint.condition, false);
        const bool truthy = lua_toboolean(L_, -1) != 0;
        const std::string error = ran ? "" : values.Text(-1);
        lua_settop(L_, top);
        if (!ran)
            Output("console", "breakpoint condition failed: " + error + "\n");
        else if (!truthy)
            return;
    }
    ++breakpoint.hits;
    if (!breakpoint.hitCondition.empty() &&
        !HitConditionPasses(breakpoint.hitCondition, breakpoint.hits))
        return;
    if (!breakpoint.logMessage.empty()) {
        SendEvent("output", {{"category", "console"},
                             {"output", Interpolate(frame, breakpoint.logMessage) + "\n"},
                             {"source", sources_.SourceOf(script)},
                             {"line", breakpoint.line}});
        if (!stopped_)
            values_.reset();
        return;
    }
    Stop(L, "breakpoint", "");
}

std::string Debugger::Interpolate(FrameRef frame, const std::string& message) {
    DebugValues& values = Values();
    std::string out;
    std::size_t at = 0;
    while (at < message.size()) {
        const std::size_t open = message.find('{', at);
        const std::size_t close = open == std::string::npos ? open : message.find('}', open);
        if (close == std::string::npos) {
            out += message.substr(at);
            break;
        }
        out += message.substr(at, open - at);
        const int top = lua_gettop(L_);
        const bool ran = values.Run(frame, message.substr(open + 1, close - open - 1), false);
        if (ran && lua_type(L_, -1) == LUA_TSTRING)
            out += lua_tostring(L_, -1);
        else
            out += ran ? values.Text(-1) : "<error: " + values.Text(-1) + ">";
        lua_settop(L_, top);
        at = close + 1;
    }
    return out;
}

void Debugger::OnStateStart(lua_State* L) {
    if (current)
        current->Follow(L);
}

void Debugger::OnScriptError(lua_State* L, const char* message) {
    if (current)
        current->OnError(L, message, false);
}

int Debugger::OnCaughtError(lua_State* L) {
    if (current)
        current->OnError(L, lua_tostring(L, 1), true);
    lua_settop(L, 1);
    return 1;
}

void Debugger::OnError(lua_State* L, const char* message, bool caught) {
    const bool wanted = caught ? stopOnCaught_ : (stopOnUncaught_ || stopOnCaught_);
    if (!wanted || !attached_ || !L_ || stopped_ || inHook_)
        return;
    inHook_ = true;
    luaL_traceback(L_, L, message ? message : "(error object)", 1);
    const std::string description = lua_tostring(L_, -1);
    lua_pop(L_, 1);
    Stop(L, "exception", description);
    inHook_ = false;
}

// --- stopping ---

DebugValues& Debugger::Values() {
    if (!values_)
        values_ = std::make_unique<DebugValues>(L_);
    return *values_;
}

void Debugger::Stop(lua_State* L, const std::string& reason, const std::string& description) {
    stopped_ = true;
    resume_ = false;
    pauseAtNextLine_ = false;
    server_.TakePause();
    step_ = {};
    stoppedL_ = L;
    stoppedThread_ = ThreadId(L);
    json body = {{"reason", reason}, {"threadId", stoppedThread_}, {"allThreadsStopped", true}};
    if (!description.empty()) {
        body["description"] = description;
        body["text"] = description.substr(0, description.find('\n'));
    }
    SendEvent("stopped", std::move(body));
    while (!resume_) {
        const auto incoming = server_.Receive(200ms);
        if (incoming)
            Handle(*incoming);
    }
    frames_.clear();
    values_.reset();
    stopped_ = false;
    stoppedL_ = nullptr;
    UpdateHook();
}

void Debugger::Resume(StepMode mode, const std::string& threadArgument) {
    if (!stopped_)
        throw DebugError("the game is running");
    (void)threadArgument;
    step_ = {};
    if (mode != StepMode::None) {
        lua_State* L = stoppedL_;
        step_ = {mode, L, Depth(L), "step"};
    }
    resume_ = true;
}

// --- threads ---

int Debugger::ThreadId(lua_State* L) {
    if (L == L_ || !L_)
        return kMainThreadId;
    lua_rawgeti(L_, LUA_REGISTRYINDEX, threadTableRef_);
    lua_pushthread(L);
    lua_xmove(L, L_, 1);
    lua_pushvalue(L_, -1);
    lua_rawget(L_, -3);
    if (lua_isnumber(L_, -1)) {
        const int id = static_cast<int>(lua_tointeger(L_, -1));
        lua_pop(L_, 3);
        return id;
    }
    lua_pop(L_, 1);
    const int id = nextThreadId_++;
    lua_pushvalue(L_, -1);
    lua_pushinteger(L_, id);
    lua_rawset(L_, -4);
    lua_pushinteger(L_, id);
    lua_insert(L_, -2);
    lua_rawset(L_, -3);
    lua_pop(L_, 1);
    liveThreads_.insert(id);
    SendEvent("thread", {{"reason", "started"}, {"threadId", id}});
    return id;
}

lua_State* Debugger::ThreadById(int id) {
    if (id == kMainThreadId)
        return L_;
    if (!L_ || threadTableRef_ == LUA_NOREF)
        return nullptr;
    lua_rawgeti(L_, LUA_REGISTRYINDEX, threadTableRef_);
    lua_rawgeti(L_, -1, id);
    lua_State* co = lua_tothread(L_, -1);
    lua_pop(L_, 2);
    return co;
}

namespace {

bool ThreadLive(lua_State* co) {
    lua_Debug ar;
    return co != nullptr && (lua_status(co) == LUA_YIELD || lua_getstack(co, 0, &ar));
}

}  // namespace

// Coroutines the runtime holds (a pending wait keeps its coroutine in the registry) get
// an id; those ended or collected are reported gone.
void Debugger::ScanThreads() {
    lua_checkstack(L_, 8);
    std::vector<lua_State*> found;
    lua_pushnil(L_);
    while (lua_next(L_, LUA_REGISTRYINDEX) != 0) {
        if (lua_type(L_, -1) == LUA_TTHREAD && lua_tothread(L_, -1) != L_ &&
            ThreadLive(lua_tothread(L_, -1)))
            found.push_back(lua_tothread(L_, -1));
        lua_pop(L_, 1);
    }
    for (lua_State* co : found)
        ThreadId(co);
    for (auto it = liveThreads_.begin(); it != liveThreads_.end();) {
        if (ThreadLive(ThreadById(*it))) {
            ++it;
            continue;
        }
        SendEvent("thread", {{"reason", "exited"}, {"threadId", *it}});
        it = liveThreads_.erase(it);
    }
}

std::string Debugger::ThreadName(int id, lua_State* co) {
    lua_Debug ar;
    int bottom = -1;
    for (int level = 0; lua_getstack(co, level, &ar); ++level)
        bottom = level;
    std::string name = "coroutine " + std::to_string(id);
    if (bottom < 0 || !lua_getstack(co, bottom, &ar) || !lua_getinfo(co, "S", &ar))
        return name;
    const std::optional<std::string> script = ScriptNameOfChunk(ar.source);
    return name + " (" + (script ? *script : std::string(ar.short_src)) + ":" +
           std::to_string(ar.linedefined) + ")";
}

json Debugger::Threads() {
    json threads = json::array({{{"id", kMainThreadId}, {"name", "main"}}});
    if (!L_)
        return {{"threads", threads}};
    ScanThreads();
    for (const int id : liveThreads_)
        if (lua_State* co = ThreadById(id))
            threads.push_back({{"id", id}, {"name", ThreadName(id, co)}});
    return {{"threads", threads}};
}

// --- requests ---

void Debugger::Handle(const DapServer::Incoming& incoming) {
    switch (incoming.kind) {
        case DapServer::Incoming::Kind::Connected:
            connected_ = true;
            return;
        case DapServer::Incoming::Kind::Closed:
            // A client that went away: the game goes on as without a debugger.
            connected_ = false;
            Detach();
            configured_ = true;
            resume_ = true;
            return;
        case DapServer::Incoming::Kind::Message:
            if (incoming.message.value("type", "") == "request")
                HandleRequest(incoming.message);
            return;
    }
}

void Debugger::HandleRequest(const json& request) {
    const std::string command = StringArgument(request, "command");
    const auto found = request.find("arguments");
    const json arguments = found != request.end() && found->is_object() ? *found : json::object();
    json body;
    try {
        body = Answer(command, arguments);
    } catch (const std::exception& error) {
        server_.Send(ErrorResponse(request, error.what()));
        return;
    }
    server_.Send({{"type", "response"},
                  {"request_seq", request.contains("seq") ? request["seq"] : json(0)},
                  {"command", command},
                  {"success", true},
                  {"body", std::move(body)}});
    if (command == "initialize")
        SendEvent("initialized");
    if (command == "disconnect")
        server_.CloseClient();
}

json Debugger::Answer(const std::string& command, const json& arguments) {
    if (command == "initialize")
        return Initialize();
    if (command == "attach" || command == "launch") {
        Attach();
        return json::object();
    }
    if (command == "configurationDone") {
        configured_ = true;
        return json::object();
    }
    if (command == "setBreakpoints")
        return SetBreakpoints(arguments);
    if (command == "setFunctionBreakpoints")
        return SetFunctionBreakpoints(arguments);
    if (command == "setExceptionBreakpoints")
        return SetExceptionBreakpoints(arguments);
    if (command == "threads")
        return Threads();
    if (command == "stackTrace")
        return StackTrace(arguments);
    if (command == "scopes")
        return Scopes(arguments);
    if (command == "variables") {
        if (!stopped_)
            throw DebugError("the game is running");
        return Values().Variables(arguments);
    }
    if (command == "evaluate")
        return Evaluate(arguments);
    if (command == "setVariable")
        return SetVariable(arguments);
    if (command == "continue") {
        Resume(StepMode::None, "");
        return {{"allThreadsContinued", true}};
    }
    if (command == "next" || command == "stepIn" || command == "stepOut") {
        Resume(command == "next"     ? StepMode::Over
               : command == "stepIn" ? StepMode::Into
                                     : StepMode::Out,
               "");
        return json::object();
    }
    if (command == "pause") {
        if (!stopped_) {
            pauseAtNextLine_ = true;
            UpdateHook();
        }
        return json::object();
    }
    if (command == "source")
        return Source(arguments);
    if (command == "loadedSources")
        return LoadedSources();
    if (command == "disconnect") {
        const bool quit = arguments.value("terminateDebuggee", false);
        Detach();
        resume_ = true;
        if (quit && target_.quit)
            target_.quit();
        return json::object();
    }
    if (command == "terminate") {
        Detach();
        if (target_.quit)
            target_.quit();
        // Stopped inside the scripts: unwind them, so a loop that never ends does.
        raiseTerminate_ = stopped_ && inHook_;
        resume_ = true;
        return json::object();
    }
    throw DebugError("unsupported request: " + command);
}

json Debugger::Initialize() {
    return {
        {"supportsConfigurationDoneRequest", true},
        {"supportsConditionalBreakpoints", true},
        {"supportsHitConditionalBreakpoints", true},
        {"supportsLogPoints", true},
        {"supportsFunctionBreakpoints", true},
        {"supportsEvaluateForHovers", true},
        {"supportsSetVariable", true},
        {"supportsLoadedSourcesRequest", true},
        {"supportsTerminateRequest", true},
        {"supportsDelayedStackTraceLoading", true},
        {"exceptionBreakpointFilters",
         json::array({{{"filter", "all"},
                       {"label", "All errors"},
                       {"description", "Errors raised in scripts, also those pcall catches"}},
                      {{"filter", "uncaught"},
                       {"label", "Uncaught errors"},
                       {"description", "Errors that reach the game's error log"},
                       {"default", true}}})},
    };
}

void Debugger::ReplaceBreakpoints() {
    const auto requests = sourceRequests_;
    for (const auto& [key, request] : requests) {
        const json placed = SetBreakpoints(request.arguments, request.ids);
        for (const json& breakpoint : placed["breakpoints"])
            SendEvent("breakpoint", {{"reason", "changed"}, {"breakpoint", breakpoint}});
    }
}

void Debugger::CheckReloads() {
    if (!target_.readScript || !target_.scriptNames)
        return;
    const auto requests = sourceRequests_;
    const std::vector<std::string> known = target_.scriptNames();
    for (const auto& [key, request] : requests) {
        const auto found = request.arguments.find("source");
        if (request.textHash == 0 || found == request.arguments.end())
            continue;
        const std::optional<std::string> script = sources_.NameOf(*found, known);
        const std::optional<std::string> text = script ? target_.readScript(*script) : std::nullopt;
        if (text && (std::hash<std::string>{}(*text) | 1) == request.textHash)
            continue;
        const json placed = SetBreakpoints(request.arguments, request.ids);
        for (const json& breakpoint : placed["breakpoints"])
            SendEvent("breakpoint", {{"reason", "changed"}, {"breakpoint", breakpoint}});
    }
}

json Debugger::SetBreakpoints(const json& arguments, const std::vector<int>& ids) {
    const auto found = arguments.find("source");
    const json source = found != arguments.end() && found->is_object() ? *found : json::object();
    const std::vector<std::string> known =
        target_.scriptNames ? target_.scriptNames() : std::vector<std::string>{};
    const std::optional<std::string> script = sources_.NameOf(source, known);
    std::vector<LineBreakpoint> wanted;
    if (const auto list = arguments.find("breakpoints");
        list != arguments.end() && list->is_array())
        for (const json& item : *list) {
            if (!item.is_object())
                continue;
            LineBreakpoint breakpoint;
            breakpoint.requestedLine = IntArgument(item, "line", 0);
            breakpoint.condition = StringArgument(item, "condition");
            breakpoint.hitCondition = StringArgument(item, "hitCondition");
            breakpoint.logMessage = StringArgument(item, "logMessage");
            if (wanted.size() < ids.size())
                breakpoint.id = ids[wanted.size()];
            wanted.push_back(std::move(breakpoint));
        }
    std::optional<std::set<int>> lines;
    std::size_t textHash = 0;
    std::string reason = "the script package has no such script";
    if (script) {
        const std::optional<std::string> text =
            target_.readScript ? target_.readScript(*script) : std::nullopt;
        if (text) {
            lines = LinesWithCode(scratch_, *text, "@" + *script, &reason);
            textHash = std::hash<std::string>{}(*text) | 1;
        }
    }
    // A source the package does not hold yet keeps its breakpoints under its own name
    // until the package has it.
    const std::string sourceKey = SourceKey(source);
    if (script)
        breakpoints_.Set("?" + sourceKey, {}, std::nullopt, "");
    const std::string key = script ? *script : "?" + sourceKey;
    std::vector<LineBreakpoint> placed = breakpoints_.Set(key, std::move(wanted), lines, reason);
    UpdateHook();
    SourceRequest& request = sourceRequests_[sourceKey];
    request.arguments = arguments;
    request.textHash = textHash;
    request.ids.clear();
    json answer = json::array();
    for (const LineBreakpoint& breakpoint : placed) {
        request.ids.push_back(breakpoint.id);
        json item = {
            {"id", breakpoint.id}, {"verified", breakpoint.verified}, {"line", breakpoint.line}};
        if (!breakpoint.message.empty())
            item["message"] = breakpoint.message;
        if (script)
            item["source"] = sources_.SourceOf(*script);
        answer.push_back(std::move(item));
    }
    return {{"breakpoints", answer}};
}

json Debugger::SetFunctionBreakpoints(const json& arguments) {
    if (!L_)
        throw DebugError("the scripts have not started yet");
    if (functionBreaksRef_ != LUA_NOREF)
        luaL_unref(L_, LUA_REGISTRYINDEX, functionBreaksRef_);
    functionBreaksRef_ = LUA_NOREF;
    json answer = json::array();
    lua_newtable(L_);
    int armedCount = 0;
    int id = 0;
    if (const auto list = arguments.find("breakpoints");
        list != arguments.end() && list->is_array())
        for (const json& item : *list) {
            const std::string name = item.is_object() ? StringArgument(item, "name") : "";
            // "a.b.c" or "a.b:c" from the globals.
            lua_pushvalue(L_, LUA_GLOBALSINDEX);
            std::size_t start = 0;
            while (lua_istable(L_, -1) && start <= name.size()) {
                const std::size_t end = name.find_first_of(".:", start);
                const std::string part =
                    name.substr(start, end == std::string::npos ? end : end - start);
                lua_getfield(L_, -1, part.c_str());
                lua_remove(L_, -2);
                if (end == std::string::npos)
                    break;
                start = end + 1;
            }
            const bool found = lua_isfunction(L_, -1);
            if (found) {
                lua_pushinteger(L_, ++armedCount);
                lua_rawset(L_, -3);
            } else {
                lua_pop(L_, 1);
            }
            json placed = {{"id", ++id}, {"verified", found}};
            if (!found)
                placed["message"] = "no global function " + name;
            answer.push_back(std::move(placed));
        }
    if (armedCount > 0)
        functionBreaksRef_ = luaL_ref(L_, LUA_REGISTRYINDEX);
    else
        lua_pop(L_, 1);
    UpdateHook();
    return {{"breakpoints", answer}};
}

json Debugger::SetExceptionBreakpoints(const json& arguments) {
    stopOnCaught_ = stopOnUncaught_ = false;
    json answer = json::array();
    if (const auto filters = arguments.find("filters");
        filters != arguments.end() && filters->is_array())
        for (const json& filter : *filters) {
            const bool all = filter == "all";
            const bool uncaught = filter == "uncaught";
            stopOnCaught_ = stopOnCaught_ || all;
            stopOnUncaught_ = stopOnUncaught_ || uncaught;
            answer.push_back({{"verified", all || uncaught}});
        }
    UpdateCaughtErrors();
    return {{"breakpoints", answer}};
}

FrameRef Debugger::FrameById(int id) const {
    if (!stopped_ || id < 1 || static_cast<std::size_t>(id) > frames_.size())
        throw DebugError("no such frame (frames are valid while the game is stopped)");
    return frames_[static_cast<std::size_t>(id) - 1];
}

json Debugger::StackTrace(const json& arguments) {
    if (!stopped_)
        throw DebugError("the game is running");
    lua_State* L = ThreadById(IntArgument(arguments, "threadId", kMainThreadId));
    if (!L)
        throw DebugError("no such thread");
    const int start = std::max(0, IntArgument(arguments, "startFrame", 0));
    const int levels = IntArgument(arguments, "levels", 0);
    const int depth = Depth(L);
    const int end = std::min({depth, levels > 0 ? start + levels : depth, start + kMaxFrames});
    json frames = json::array();
    for (int level = start; level < end; ++level) {
        lua_Debug ar;
        if (!lua_getstack(L, level, &ar) || !lua_getinfo(L, "Sln", &ar))
            break;
        frames_.push_back({L, level});
        json frame = {{"id", frames_.size()}, {"line", std::max(0, ar.currentline)}, {"column", 0}};
        const std::string name = ar.name ? ar.name : "";
        if (std::strcmp(ar.what, "C") == 0) {
            frame["name"] = "[native] " + (name.empty() ? std::string("?") : name);
            frame["presentationHint"] = "subtle";
        } else {
            const auto script = ScriptNameOfChunk(ar.source);
            const std::string origin = (script ? *script : std::string(ar.short_src)) + ":" +
                                       std::to_string(ar.linedefined);
            frame["name"] = !name.empty()                       ? name
                            : std::strcmp(ar.what, "main") == 0 ? "main chunk of " + origin
                                                                : "function " + origin;
            frame["column"] = 1;
            if (script)
                frame["source"] = sources_.SourceOf(*script);
            else
                frame["source"] = {{"name", ar.short_src}, {"presentationHint", "deemphasize"}};
        }
        frames.push_back(std::move(frame));
    }
    return {{"stackFrames", frames}, {"totalFrames", depth}};
}

json Debugger::Scopes(const json& arguments) {
    const FrameRef frame = FrameById(IntArgument(arguments, "frameId", 0));
    DebugValues& values = Values();
    return {{"scopes", json::array({{{"name", "Locals"},
                                     {"presentationHint", "locals"},
                                     {"variablesReference", values.LocalsOf(frame)},
                                     {"expensive", false}},
                                    {{"name", "Upvalues"},
                                     {"variablesReference", values.UpvaluesOf(frame)},
                                     {"expensive", false}},
                                    {{"name", "Globals"},
                                     {"variablesReference", values.Globals()},
                                     {"expensive", true}}})}};
}

json Debugger::Evaluate(const json& arguments) {
    if (!L_)
        throw DebugError("the scripts have not started yet");
    const int frameId = IntArgument(arguments, "frameId", 0);
    const FrameRef frame = frameId > 0 ? FrameById(frameId) : FrameRef{};
    const bool hover = StringArgument(arguments, "context") == "hover";
    json result = Values().Evaluate(frame, StringArgument(arguments, "expression"), hover);
    if (!stopped_) {
        // Running: no reference outlives this answer.
        values_.reset();
        result["variablesReference"] = 0;
    }
    return result;
}

json Debugger::SetVariable(const json& arguments) {
    if (!stopped_)
        throw DebugError("the game is running");
    return Values().SetVariable(FrameRef{stoppedL_, 0}, arguments);
}

json Debugger::Source(const json& arguments) {
    std::optional<std::string> script;
    const int reference = IntArgument(arguments, "sourceReference", 0);
    if (reference > 0)
        script = sources_.NameOfReference(reference);
    if (!script && arguments.contains("source")) {
        const std::vector<std::string> known =
            target_.scriptNames ? target_.scriptNames() : std::vector<std::string>{};
        script = sources_.NameOf(arguments["source"], known);
    }
    const std::optional<std::string> text =
        script && target_.readScript ? target_.readScript(*script) : std::nullopt;
    if (!text)
        throw DebugError("no such source in the script package");
    return {{"content", *text}, {"mimeType", "text/x-lua"}};
}

json Debugger::LoadedSources() {
    json list = json::array();
    if (target_.scriptNames)
        for (const std::string& name : target_.scriptNames())
            if (name.ends_with(".lua"))
                list.push_back(sources_.SourceOf(name));
    return {{"sources", list}};
}

}  // namespace script::debug
