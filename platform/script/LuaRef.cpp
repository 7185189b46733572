#include "platform/script/LuaRef.h"

#include <cstring>

namespace script {

LuaException::LuaException(std::string message, std::string traceback)
    : std::runtime_error(traceback.empty() ? message : message + "\n" + traceback),
      message_(std::move(message)),
      traceback_(std::move(traceback)) {}

namespace {

std::atomic<int> heldReferences[kRefHolderKinds];
std::atomic<ScriptErrorObserver> errorObserver{nullptr};

void CountHeld(RefHolder holder, int change) {
    heldReferences[static_cast<int>(holder)].fetch_add(change, std::memory_order_relaxed);
}

}  // namespace

void SetScriptErrorObserver(ScriptErrorObserver observer) {
    errorObserver.store(observer);
}

void NotifyScriptError(lua_State* L, const char* message) {
    if (const ScriptErrorObserver observer = errorObserver.load(std::memory_order_relaxed))
        observer(L, message);
}

int HeldReferences(RefHolder holder) {
    return heldReferences[static_cast<int>(holder)].load(std::memory_order_relaxed);
}

namespace detail {
namespace {

char coreKey;
char errorHandlerKey;
constexpr const char* kTracebackMarker = "\nstack traceback:";

}  // namespace

int ErrorHandler(lua_State* L) {
    const char* message = lua_tostring(L, 1);
    if (!message) {
        if (luaL_callmeta(L, 1, "__tostring") && lua_isstring(L, -1))
            message = lua_tostring(L, -1);
        else
            message = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
    }
    NotifyScriptError(L, message);
    luaL_traceback(L, L, message, 1);
    return 1;
}

StateCore::StateCore(lua_State* L) : L_(L), mainThread_(std::this_thread::get_id()) {
    lua_pushcfunction(L, ErrorHandler);
    errorHandlerRef_ = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pushlightuserdata(L, &coreKey);
    lua_pushlightuserdata(L, this);
    lua_rawset(L, LUA_REGISTRYINDEX);
    if (lua_gettop(L) == 0)
        lua_pushcfunction(L, ErrorHandler);  // the resident handler, see HandlerResident
}

StateCore* StateCore::From(lua_State* L) {
    lua_pushlightuserdata(L, &coreKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    auto* core = static_cast<StateCore*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return core;
}

int StateCore::Ref(lua_State* L, int index) {
    lua_pushvalue(L, index);
    const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    liveRefs_.fetch_add(1, std::memory_order_relaxed);
    return ref;
}

void StateCore::Unref(int ref) {
    if (!onMainThread()) {
        std::lock_guard lock(pendingMutex_);
        pending_.push_back(ref);
        return;
    }
    if (L_) {
        luaL_unref(L_, LUA_REGISTRYINDEX, ref);
        liveRefs_.fetch_sub(1, std::memory_order_relaxed);
    }
}

int StateCore::Collect() {
    std::vector<int> released;
    {
        std::lock_guard lock(pendingMutex_);
        released.swap(pending_);
    }
    for (int ref : released)
        Unref(ref);
    return static_cast<int>(released.size());
}

void StateCore::Detach() {
    L_ = nullptr;
    liveRefs_.store(0, std::memory_order_relaxed);
    std::lock_guard lock(pendingMutex_);
    pending_.clear();
}

void RefCell::Release() {
    const int released = ref.exchange(LUA_NOREF);
    if (released == LUA_NOREF)
        return;
    CountHeld(holder.load(std::memory_order_relaxed), -1);
    if (core)
        core->Unref(released);
}

void RefCell::SetHolder(RefHolder kind) {
    const RefHolder previous = holder.exchange(kind, std::memory_order_relaxed);
    if (previous != kind && ref.load(std::memory_order_relaxed) != LUA_NOREF) {
        CountHeld(previous, -1);
        CountHeld(kind, 1);
    }
}

int PushErrorHandler(lua_State* L) {
    // One handler per state, kept in the registry: pushing a new C function on every
    // call would allocate each time.
    lua_pushlightuserdata(L, &errorHandlerKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        lua_pushcfunction(L, ErrorHandler);
        lua_pushlightuserdata(L, &errorHandlerKey);
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    return lua_gettop(L);
}

void ThrowCallError(lua_State* L) {
    std::size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    std::string full = text ? std::string(text, length) : std::string("(error object)");
    lua_pop(L, 1);
    const std::size_t marker = full.find(kTracebackMarker);
    if (marker == std::string::npos)
        throw LuaException(std::move(full), {});
    throw LuaException(full.substr(0, marker), full.substr(marker + 1));
}

}  // namespace detail

LuaRef::LuaRef(lua_State* L, int index) {
    const int valueType = lua_type(L, index);
    if (valueType == LUA_TNIL || valueType == LUA_TNONE)
        return;
    detail::StateCore* core = detail::StateCore::From(L);
    if (!core)
        throw ScriptError("the Lua state has no handle support");
    cell_ = std::make_shared<detail::RefCell>();
    cell_->core = core->shared_from_this();
    cell_->type = valueType;
    cell_->ref.store(core->Ref(L, index));
    CountHeld(RefHolder::Other, 1);
}

void LuaRef::Release() {
    if (cell_)
        cell_->Release();
}

void LuaRef::Push(lua_State* L) const {
    if (empty())
        lua_pushnil(L);
    else
        lua_rawgeti(L, LUA_REGISTRYINDEX, cell_->ref.load());
}

bool operator==(const LuaRef& a, const LuaRef& b) {
    const bool aEmpty = a.empty();
    const bool bEmpty = b.empty();
    if (aEmpty || bEmpty)
        return aEmpty == bEmpty;
    if (a.cell_ == b.cell_)
        return true;
    if (a.cell_->core != b.cell_->core)
        return false;
    lua_State* L = a.cell_->core->L();
    a.Push(L);
    b.Push(L);
    const bool equal = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    return equal;
}

LuaTable::LuaTable(lua_State* L, int index)
    : LuaRef(lua_type(L, index) == LUA_TTABLE ? LuaRef(L, index) : LuaRef()) {}

LuaTable LuaTable::Create(lua_State* L) {
    lua_newtable(L);
    LuaTable table(L, -1);
    lua_pop(L, 1);
    return table;
}

int LuaTable::Length() const {
    lua_State* L = mainState();
    if (!L)
        return 0;
    Push(L);
    const int length = static_cast<int>(lua_objlen(L, -1));
    lua_pop(L, 1);
    return length;
}

LuaFunction::LuaFunction(lua_State* L, int index)
    : LuaRef(lua_type(L, index) == LUA_TFUNCTION ? LuaRef(L, index) : LuaRef()) {}

LuaValue LuaValue::FromStack(lua_State* L, int index) {
    switch (lua_type(L, index)) {
        case LUA_TNIL:
        case LUA_TNONE:
            return {};
        case LUA_TBOOLEAN:
            return LuaValue(lua_toboolean(L, index) != 0);
        case LUA_TNUMBER:
            return LuaValue(static_cast<double>(lua_tonumber(L, index)));
        case LUA_TSTRING: {
            std::size_t length = 0;
            const char* text = lua_tolstring(L, index, &length);
            return LuaValue(std::string(text, length));
        }
        default:
            return LuaValue(LuaRef(L, index));
    }
}

void LuaValue::Push(lua_State* L) const {
    struct Pusher {
        lua_State* L;
        void operator()(std::monostate) const { lua_pushnil(L); }
        void operator()(bool value) const { lua_pushboolean(L, value); }
        void operator()(double value) const { lua_pushnumber(L, value); }
        void operator()(const std::string& value) const {
            lua_pushlstring(L, value.data(), value.size());
        }
        void operator()(const LuaRef& value) const { value.Push(L); }
    };
    std::visit(Pusher{L}, storage_);
}

bool LuaValue::isNil() const {
    if (auto* ref = std::get_if<LuaRef>(&storage_))
        return ref->empty();
    return std::holds_alternative<std::monostate>(storage_);
}

int LuaValue::type() const {
    switch (storage_.index()) {
        case 0:
            return LUA_TNIL;
        case 1:
            return LUA_TBOOLEAN;
        case 2:
            return LUA_TNUMBER;
        case 3:
            return LUA_TSTRING;
        default:
            return std::get<LuaRef>(storage_).type();
    }
}

bool LuaValue::asBool() const {
    auto* value = std::get_if<bool>(&storage_);
    return value && *value;
}

double LuaValue::asNumber() const {
    auto* value = std::get_if<double>(&storage_);
    return value ? *value : 0.0;
}

const std::string& LuaValue::asString() const {
    static const std::string empty;
    auto* value = std::get_if<std::string>(&storage_);
    return value ? *value : empty;
}

LuaTable LuaValue::asTable() const {
    auto* ref = std::get_if<LuaRef>(&storage_);
    if (!ref || ref->type() != LUA_TTABLE)
        return {};
    lua_State* L = ref->mainState();
    ref->Push(L);
    LuaTable table(L, -1);
    lua_pop(L, 1);
    return table;
}

LuaFunction LuaValue::asFunction() const {
    auto* ref = std::get_if<LuaRef>(&storage_);
    if (!ref || ref->type() != LUA_TFUNCTION)
        return {};
    lua_State* L = ref->mainState();
    ref->Push(L);
    LuaFunction function(L, -1);
    lua_pop(L, 1);
    return function;
}

}  // namespace script
