#pragma once
// What a stopped debugger shows of the scripts' values: variable references (frames'
// locals and upvalues, the globals, tables and bound engine objects), their children in
// pages, evaluation of expressions in a frame's scope and assignment. Every reference
// is valid until Reset() (the debugger resets when the game resumes); the values behind
// them are kept alive in a registry table until then. All of it runs on the main thread.

#include <lua.hpp>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace script::debug {

// A request that cannot be answered; its text becomes the error response's message.
class DebugError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A frame of a script thread: `level` as lua_getstack counts it in `L`.
struct FrameRef {
    lua_State* L = nullptr;
    int level = 0;
};

class DebugValues {
  public:
    // Children listed at most per table: the rest is left out with a note.
    static constexpr int kMaxListed = 100000;
    // String values longer than this are shown cut.
    static constexpr std::size_t kMaxText = 512;

    explicit DebugValues(lua_State* L);
    ~DebugValues();
    DebugValues(const DebugValues&) = delete;
    DebugValues& operator=(const DebugValues&) = delete;

    // Drops every reference handed out.
    void Reset();

    int LocalsOf(FrameRef frame);
    int UpvaluesOf(FrameRef frame);
    int Globals();

    // The children of a reference: DAP "variables" arguments (filter, start, count).
    nlohmann::json Variables(const nlohmann::json& arguments);
    // Evaluates an expression (or runs a statement, for the REPL) in the frame's scope
    // (the globals when frame.L is null). `hover` accepts only names and field paths,
    // which read without calling anything but bound property getters.
    nlohmann::json Evaluate(FrameRef frame, const std::string& expression, bool hover);
    // Sets a child of a reference to the value of an expression evaluated in `frame`.
    nlohmann::json SetVariable(FrameRef frame, const nlohmann::json& arguments);
    // Runs `expression` in the frame's scope and leaves its first result on the stack of
    // the main thread; false (and the error text on the stack) when it fails.
    bool Run(FrameRef frame, const std::string& expression, bool allowStatement);
    // The value at `index` of the main thread's stack as a DAP variable.
    nlohmann::json Describe(int index, const std::string& name);
    // A short text of the value at index (for logpoints and results).
    std::string Text(int index);

  private:
    enum class Kind { Locals, Upvalues, Globals, Table, Object };
    struct Child {
        std::string name;
        int keySlot;  // the key in the store (Table), 0 otherwise
    };
    struct Ref {
        Kind kind;
        FrameRef frame;
        int valueSlot;                // the table or object in the store
        std::vector<Child> children;  // as last listed
    };

    int Store(int index);
    void PushStored(int slot);
    int NewRef(Kind kind, FrameRef frame, int valueSlot);
    Ref& Find(int reference);
    // Pushes (name, value) pairs of the reference's children onto the main stack as a
    // Lua array of {name, key, value}; returns its index.
    void ListChildren(Ref& ref, const std::string& filter);
    void ListTable(int tableIndex, const std::string& filter);
    void ListObject(int objectIndex);
    void PushScopeEnv(FrameRef frame);

    lua_State* L_;
    int storeRef_ = LUA_NOREF;
    int nextSlot_ = 1;
    std::vector<Ref> refs_;  // reference n is refs_[n - 1]
};

// Whether the value at index is a bound engine object, and if so its class name and
// whether it is alive.
bool DescribeObject(lua_State* L, int index, std::string* className, bool* alive);

}  // namespace script::debug
