#pragma once
// The line breakpoints of each script. A breakpoint asked for on a line without code
// moves to the next line that holds code in the script (found by compiling its text),
// and stays unverified when there is none or the package has no such script. The
// hook asks `armed(line)` on every line event first: a flat table over line numbers,
// so lines without a breakpoint anywhere cost one lookup.

#include <lua.hpp>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace script::debug {

struct LineBreakpoint {
    int id = 0;
    int requestedLine = 0;
    int line = 0;
    bool verified = false;
    std::string message;       // why it is not verified
    std::string condition;     // stop only when this expression is true
    std::string hitCondition;  // "N" (from the Nth hit on), ">=N", ">N", "==N", "<N", "<=N", "%N"
    std::string logMessage;    // a logpoint: print this ({expr} interpolated) instead of stopping
    int hits = 0;
};

// Whether the hit count passes a hit condition; an unreadable condition never passes.
bool HitConditionPasses(const std::string& condition, int hits);

// The lines of a chunk's text that hold code (its own and its nested functions'), compiled
// in L; nullopt with the compile error when the text does not compile.
std::optional<std::set<int>> LinesWithCode(lua_State* L, const std::string& text,
                                           const std::string& chunkName, std::string* error);

class Breakpoints {
  public:
    // Replaces the breakpoints of a script and returns them as placed (those with an id of 0
    // get a new one); `codeLines` is nullopt when the script is unknown.
    std::vector<LineBreakpoint> Set(const std::string& script, std::vector<LineBreakpoint> wanted,
                                    const std::optional<std::set<int>>& codeLines,
                                    const std::string& unknownReason);
    // The breakpoint at script:line, or nullptr.
    LineBreakpoint* Find(const std::string& script, int line);
    bool armed(int line) const {
        return line >= 0 && static_cast<std::size_t>(line) < armedLines_.size() &&
               armedLines_[static_cast<std::size_t>(line)];
    }
    bool empty() const { return byScript_.empty(); }
    void Clear();

  private:
    void Rearm();

    int nextId_ = 1;
    std::map<std::string, std::vector<LineBreakpoint>> byScript_;
    std::vector<bool> armedLines_;
};

}  // namespace script::debug
