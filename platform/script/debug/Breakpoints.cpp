#include "platform/script/debug/Breakpoints.h"

#include <charconv>

namespace script::debug {
namespace {

// Collects the current line of every instruction of a function and of its nested
// functions (instruction 0 is the function header, which runs no line event).
constexpr const char kCodeLinesWalker[] = R"(
local util = require("jit.util")
local funcinfo, funck = util.funcinfo, util.funck
return function(fn)
  local lines = {}
  local function walk(f)
    local info = funcinfo(f)
    for pc = 1, info.bytecodes - 1 do
      local line = funcinfo(f, pc).currentline
      if line then lines[#lines + 1] = line end
    end
    local k = -1
    while true do
      local constant = funck(f, k)
      if constant == nil then break end
      if type(constant) == "proto" then walk(constant) end
      k = k - 1
    end
  end
  walk(fn)
  return lines
end
)";

}  // namespace

bool HitConditionPasses(const std::string& condition, int hits) {
    std::string_view text = condition;
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    std::string_view op;
    for (std::string_view candidate : {">=", "<=", "==", ">", "<", "%"})
        if (text.starts_with(candidate)) {
            op = candidate;
            break;
        }
    text.remove_prefix(op.size());
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    int n = 0;
    const auto [end, code] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (code != std::errc() || end != text.data() + text.size() || text.empty())
        return false;
    if (op.empty() || op == ">=")
        return hits >= n;
    if (op == ">")
        return hits > n;
    if (op == "==")
        return hits == n;
    if (op == "<")
        return hits < n;
    if (op == "<=")
        return hits <= n;
    return n > 0 && hits % n == 0;
}

std::optional<std::set<int>> LinesWithCode(lua_State* L, const std::string& text,
                                           const std::string& chunkName, std::string* error) {
    const int top = lua_gettop(L);
    if (luaL_loadbuffer(L, kCodeLinesWalker, sizeof kCodeLinesWalker - 1, "=code lines") != 0 ||
        lua_pcall(L, 0, 1, 0) != 0) {
        *error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "the line walker failed";
        lua_settop(L, top);
        return std::nullopt;
    }
    if (luaL_loadbuffer(L, text.data(), text.size(), chunkName.c_str()) != 0) {
        *error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "the script does not compile";
        lua_settop(L, top);
        return std::nullopt;
    }
    std::set<int> lines;
    if (lua_pcall(L, 1, 1, 0) != 0) {
        *error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "the line walker failed";
        lua_settop(L, top);
        return std::nullopt;
    }
    const int count = static_cast<int>(lua_objlen(L, -1));
    for (int i = 1; i <= count; ++i) {
        lua_rawgeti(L, -1, i);
        lines.insert(static_cast<int>(lua_tointeger(L, -1)));
        lua_pop(L, 1);
    }
    lua_settop(L, top);
    return lines;
}

std::vector<LineBreakpoint> Breakpoints::Set(const std::string& script,
                                             std::vector<LineBreakpoint> wanted,
                                             const std::optional<std::set<int>>& codeLines,
                                             const std::string& unknownReason) {
    for (LineBreakpoint& breakpoint : wanted) {
        if (breakpoint.id == 0)
            breakpoint.id = nextId_++;
        breakpoint.line = breakpoint.requestedLine;
        if (!codeLines) {
            breakpoint.message = unknownReason;
            continue;
        }
        const auto next = codeLines->lower_bound(breakpoint.requestedLine);
        if (next == codeLines->end()) {
            breakpoint.message = "no code at or after this line";
            continue;
        }
        breakpoint.line = *next;
        breakpoint.verified = true;
    }
    if (wanted.empty())
        byScript_.erase(script);
    else
        byScript_[script] = wanted;
    Rearm();
    return wanted;
}

LineBreakpoint* Breakpoints::Find(const std::string& script, int line) {
    const auto found = byScript_.find(script);
    if (found == byScript_.end())
        return nullptr;
    for (LineBreakpoint& breakpoint : found->second)
        if (breakpoint.verified && breakpoint.line == line)
            return &breakpoint;
    return nullptr;
}

void Breakpoints::Clear() {
    byScript_.clear();
    Rearm();
}

void Breakpoints::Rearm() {
    armedLines_.clear();
    for (const auto& [script, list] : byScript_)
        for (const LineBreakpoint& breakpoint : list) {
            if (!breakpoint.verified)
                continue;
            const auto line = static_cast<std::size_t>(breakpoint.line);
            if (armedLines_.size() <= line)
                armedLines_.resize(line + 1);
            armedLines_[line] = true;
        }
}

}  // namespace script::debug
