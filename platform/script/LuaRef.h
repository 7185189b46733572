#pragma once
// Handles to Lua values held from C++: registry references that know their state.
//
// A handle is empty when it was never set, when its value was nil, once released,
// and once its state is disposed. Copies share one reference: Release() frees it
// exactly once and leaves every copy empty; dropping the last copy releases it too.
// A reference released on another thread is queued and freed by LuaState::Collect()
// on the main thread. Two handles are equal when both are empty or both hold
// raw-equal values of the same state. Pushing, comparing and calling are main-thread
// operations.

#include <lua.hpp>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/engine/FrameProbe.h"
#include "platform/script/Errors.h"

namespace script {

template <class T, class Enable = void>
struct Stack;  // value conversions, see Stack.h

// Who holds a reference from C++, as far as the holder says: for the count of
// references still held at exit.
enum class RefHolder { Other, CallbackHandle, ScriptedComponent, Callback };
inline constexpr int kRefHolderKinds = 4;

// The references held from C++ now by holders of that kind, in the whole process and
// whatever became of their states (a reference outlives a closed state until released).
int HeldReferences(RefHolder holder);

// Called on the main thread when a script error is about to reach the host (the message
// handler of a call from C++, or a coroutine that ended with an error), while the frames
// that raised it are still on the stack of `L` (the coroutine's own for a coroutine).
// One observer per process, for a debugger; nullptr removes it.
using ScriptErrorObserver = void (*)(lua_State* L, const char* message);
void SetScriptErrorObserver(ScriptErrorObserver observer);
void NotifyScriptError(lua_State* L, const char* message);

namespace detail {

// The traceback message handler of every call into Lua.
int ErrorHandler(lua_State* L);

// What a state shares with its handles, so handles outlive a disposed state safely.
class StateCore : public std::enable_shared_from_this<StateCore> {
  public:
    explicit StateCore(lua_State* L);
    // The core of the state L (or of the state owning coroutine L); nullptr if none.
    static StateCore* From(lua_State* L);

    lua_State* L() const { return L_; }
    bool disposed() const { return L_ == nullptr; }
    bool onMainThread() const { return std::this_thread::get_id() == mainThread_; }
    int liveReferences() const { return liveRefs_.load(std::memory_order_relaxed); }

    // Pushes the traceback message handler of this state.
    void PushErrorHandler(lua_State* L) const {
        lua_rawgeti(L, LUA_REGISTRYINDEX, errorHandlerRef_);
    }

    // The first slot of the main stack keeps a handler from the state's creation on, so
    // a call made outside any Lua call (the usual case: engine events) needs neither to
    // push one nor to restore the stack. True when L's slot kResidentHandler holds it;
    // if some code cleared the stack, calls push their own handler again.
    static constexpr int kResidentHandler = 1;
    static bool HandlerResident(lua_State* L) {
        return lua_tocfunction(L, kResidentHandler) == &ErrorHandler;
    }

    int Ref(lua_State* L, int index);  // references the value at index of L (main thread)
    void Unref(int ref);               // frees now on the main thread, else queues
    int Collect();                     // frees queued references; returns how many
    void Detach();                     // the state is being closed

  private:
    lua_State* L_;
    int errorHandlerRef_;
    std::thread::id mainThread_;
    std::atomic<int> liveRefs_{0};
    std::mutex pendingMutex_;
    std::vector<int> pending_;
};

struct RefCell {
    std::shared_ptr<StateCore> core;
    std::atomic<int> ref{LUA_NOREF};
    int type = LUA_TNIL;
    std::atomic<RefHolder> holder{RefHolder::Other};
    void SetHolder(RefHolder kind);
    ~RefCell() { Release(); }
    void Release();
};

// Pushes debug.traceback-style message handler; used around every call into Lua.
int PushErrorHandler(lua_State* L);
// Pops the error message a failed call left and throws it as LuaException.
[[noreturn]] void ThrowCallError(lua_State* L);
// lua_pcall with the handler at `handlerIndex`; a failure becomes LuaException. Inline,
// so a successful call costs no more than the lua_pcall.
inline void ProtectedCall(lua_State* L, int nargs, int nresults, int handlerIndex) {
    if (lua_pcall(L, nargs, nresults, handlerIndex) != 0) [[unlikely]]
        ThrowCallError(L);
}

// Pops `count` values on scope exit (also when reading them throws).
class PopOnExit {
  public:
    PopOnExit(lua_State* L, int count) : L_(L), count_(count) {}
    ~PopOnExit() {
        if (count_ > 0)
            lua_pop(L_, count_);
    }
    PopOnExit(const PopOnExit&) = delete;
    PopOnExit& operator=(const PopOnExit&) = delete;

  private:
    lua_State* L_;
    int count_;
};

// Restores the stack top on scope exit (also when a conversion throws).
class StackGuard {
  public:
    explicit StackGuard(lua_State* L) : L_(L), top_(lua_gettop(L)) {}
    ~StackGuard() { lua_settop(L_, top_); }
    StackGuard(const StackGuard&) = delete;
    StackGuard& operator=(const StackGuard&) = delete;
    int top() const { return top_; }

  private:
    lua_State* L_;
    int top_;
};

template <class R>
struct ResultCount {
    static constexpr int value = std::is_void_v<R> ? 0 : 1;
};
template <class... R>
struct ResultCount<std::tuple<R...>> {
    static constexpr int value = sizeof...(R);
};

}  // namespace detail

class LuaRef {
  public:
    LuaRef() = default;
    // References the value at `index` of L; nil (or none) gives an empty handle.
    LuaRef(lua_State* L, int index);

    bool empty() const {
        return !cell_ || cell_->ref.load(std::memory_order_relaxed) == LUA_NOREF ||
               cell_->core->disposed();
    }
    explicit operator bool() const { return !empty(); }
    // The Lua type of the value (LUA_TNIL when empty).
    int type() const { return empty() ? LUA_TNIL : cell_->type; }
    // Frees the reference once; later calls and other copies see an empty handle.
    void Release();
    // Pushes the value (nil when empty) onto L, which must belong to the handle's state.
    void Push(lua_State* L) const;
    // The main lua_State of the handle's state, or nullptr when empty.
    lua_State* mainState() const { return empty() ? nullptr : cell_->core->L(); }
    // Says who holds the reference (shared by every copy), see HeldReferences.
    void SetHolder(RefHolder holder) const {
        if (cell_)
            cell_->SetHolder(holder);
    }

    friend bool operator==(const LuaRef& a, const LuaRef& b);

  protected:
    std::shared_ptr<detail::RefCell> cell_;
};

class LuaFunction;

// A Lua table. Fields are read and written without metamethods (raw access).
class LuaTable : public LuaRef {
  public:
    LuaTable() = default;
    // Empty unless the value at index is a table.
    LuaTable(lua_State* L, int index);

    // A new empty table in the state of L.
    static LuaTable Create(lua_State* L);

    template <class T, class K>
    T Get(const K& key) const;
    template <class K, class V>
    void Set(const K& key, const V& value) const;
    // The field as a function handle: empty when absent or not a function.
    template <class K>
    LuaFunction GetFunction(const K& key) const;
    // The length operator (#t).
    int Length() const;
};

// A Lua function (or any value Lua can call).
class LuaFunction : public LuaRef {
  public:
    LuaFunction() = default;
    // Empty unless the value at index is a function.
    LuaFunction(lua_State* L, int index);

    // Calls the function with the given arguments. R is void (results dropped), one
    // type, or a std::tuple of types; missing results read as nil. A Lua error throws
    // LuaException; calling an empty handle throws ScriptError.
    template <class R = void, class... A>
    R Call(const A&... args) const;

    // Calls like Call<void> when the handle holds a function; an empty handle (never set,
    // released, or its state closed) calls nothing and gives false. For holders to whom
    // an empty function means "no callback": one emptiness check on the way in.
    template <class... A>
    bool TryCall(const A&... args) const;

  private:
    // The call proper, once the handle is known not to be empty.
    template <class R, class... A>
    R CallSet(const A&... args) const;
    // Call with a handler of its own and the stack top restored afterwards: for calls
    // made inside a Lua call or after the stack was cleared, and for arguments whose
    // conversion may throw. Out of line, so the common path stays small.
    template <class R, class... A>
    [[gnu::noinline]] R CallGuarded(int ref, const A&... args) const;
};

}  // namespace script

#include "platform/script/Stack.h"

namespace script {

namespace detail {
template <class R>
R ReadResults(lua_State* L, int first) {
    if constexpr (std::is_void_v<R>) {
        (void)L, (void)first;
    } else {
        return Stack<R>::Get(L, first);
    }
}
template <class... R, std::size_t... I>
std::tuple<R...> ReadTuple(lua_State* L, int first, std::index_sequence<I...>) {
    return std::tuple<R...>(Stack<R>::Get(L, first + static_cast<int>(I))...);
}
template <class T>
struct ResultReader {
    static T Read(lua_State* L, int first) { return ReadResults<T>(L, first); }
};
template <class... R>
struct ResultReader<std::tuple<R...>> {
    static std::tuple<R...> Read(lua_State* L, int first) {
        return ReadTuple<R...>(L, first, std::index_sequence_for<R...>{});
    }
};

// Argument types whose Push throws no C++ exception (a bound object's may: its class
// can be unbound), so a call with only these needs no saved stack top to clean up.
template <class T>
inline constexpr bool kPushCannotThrow =
    std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_same_v<T, std::string> ||
    std::is_same_v<T, std::string_view> || std::is_same_v<T, const char*> ||
    std::is_same_v<std::remove_extent_t<T>, char> || std::is_base_of_v<LuaRef, T>;
}  // namespace detail

template <class R, class... A>
R LuaFunction::Call(const A&... args) const {
    if (empty())
        throw ScriptError("attempt to call an empty function handle");
    return CallSet<R>(args...);
}

template <class... A>
bool LuaFunction::TryCall(const A&... args) const {
    if (empty())
        return false;
    CallSet<void>(args...);
    return true;
}

template <class R, class... A>
inline R LuaFunction::CallSet(const A&... args) const {
    // The hot path of every call into Lua: raw pushes into the resident handler's frame.
    lua_State* L = cell_->core->L();
    const int ref = cell_->ref.load(std::memory_order_relaxed);
    if (engine::FrameProbe* probe = engine::ActiveProbe()) [[unlikely]] {
        if (probe->wantsScriptCalls)
            probe->ScriptCall(L, ref);
    }
    constexpr int results = detail::ResultCount<R>::value;
    constexpr int nargs = static_cast<int>(sizeof...(A));
    if constexpr ((detail::kPushCannotThrow<A> && ...)) {
        if (detail::StateCore::HandlerResident(L)) {
            // Nothing is left behind: pcall consumes the function and arguments, a failure
            // pops its message, and the results are popped once read.
            lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
            (Stack<A>::Push(L, args), ...);
            detail::ProtectedCall(L, nargs, results, detail::StateCore::kResidentHandler);
            if constexpr (results > 0) {
                detail::PopOnExit pop(L, results);
                return detail::ResultReader<R>::Read(L, lua_gettop(L) - results + 1);
            } else {
                return;
            }
        }
    }
    return CallGuarded<R>(ref, args...);
}

template <class R, class... A>
R LuaFunction::CallGuarded(int ref, const A&... args) const {
    const detail::StateCore& core = *cell_->core;
    lua_State* L = core.L();
    detail::StackGuard guard(L);
    const int handler = guard.top() + 1;
    core.PushErrorHandler(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    (Stack<A>::Push(L, args), ...);
    detail::ProtectedCall(L, static_cast<int>(sizeof...(A)), detail::ResultCount<R>::value,
                          handler);
    return detail::ResultReader<R>::Read(L, handler + 1);
}

template <class T, class K>
T LuaTable::Get(const K& key) const {
    lua_State* L = mainState();
    if (!L)
        throw ScriptError("attempt to index an empty table handle");
    detail::StackGuard guard(L);
    Push(L);
    Stack<K>::Push(L, key);
    lua_rawget(L, -2);
    return Stack<T>::Get(L, -1);
}

template <class K, class V>
void LuaTable::Set(const K& key, const V& value) const {
    lua_State* L = mainState();
    if (!L)
        throw ScriptError("attempt to index an empty table handle");
    detail::StackGuard guard(L);
    Push(L);
    Stack<K>::Push(L, key);
    Stack<V>::Push(L, value);
    lua_rawset(L, -3);
}

template <class K>
LuaFunction LuaTable::GetFunction(const K& key) const {
    lua_State* L = mainState();
    if (!L)
        return {};
    detail::StackGuard guard(L);
    Push(L);
    Stack<K>::Push(L, key);
    lua_rawget(L, -2);
    return LuaFunction(L, -1);
}

}  // namespace script
