#include "platform/script/debug/DebugValues.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <set>

#include "platform/script/ClassInfo.h"
#include "platform/script/ObjectBox.h"

namespace script::debug {
namespace {

bool IsIdentifier(const std::string& text) {
    if (text.empty() || std::isdigit(static_cast<unsigned char>(text[0])))
        return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    });
}

std::string Quoted(const char* text, std::size_t length, std::size_t limit) {
    std::string out = "\"";
    for (std::size_t i = 0; i < length && i < limit; ++i) {
        const char c = text[i];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\%d", c);
            out += escaped;
        } else {
            out += c;
        }
    }
    out += length > limit ? "\"…" : "\"";
    return out;
}

std::string NumberText(lua_Number number) {
    char text[32];
    std::snprintf(text, sizeof text, "%.14g", number);
    return text;
}

// The display name of a table key at index.
std::string KeyName(lua_State* L, int index) {
    switch (lua_type(L, index)) {
        case LUA_TSTRING: {
            std::size_t length = 0;
            const char* text = lua_tolstring(L, index, &length);
            std::string key(text, length);
            return IsIdentifier(key) ? key : "[" + Quoted(text, length, 64) + "]";
        }
        case LUA_TNUMBER:
            return "[" + NumberText(lua_tonumber(L, index)) + "]";
        case LUA_TBOOLEAN:
            return lua_toboolean(L, index) ? "[true]" : "[false]";
        default:
            return std::string("[") + luaL_typename(L, index) + ": " +
                   std::to_string(reinterpret_cast<std::uintptr_t>(lua_topointer(L, index))) + "]";
    }
}

// The frame's innermost local named `name`: pushes it onto `to` and returns its index in
// the frame, or 0 (nothing pushed).
int FindLocal(FrameRef frame, const char* name, lua_State* to) {
    lua_Debug ar;
    if (!lua_getstack(frame.L, frame.level, &ar))
        return 0;
    int found = 0;
    for (int i = 1;; ++i) {
        const char* local = lua_getlocal(frame.L, &ar, i);
        if (!local)
            break;
        lua_pop(frame.L, 1);
        if (std::strcmp(local, name) == 0)
            found = i;
    }
    if (found != 0 && to != nullptr) {
        lua_getlocal(frame.L, &ar, found);
        lua_xmove(frame.L, to, 1);
    }
    return found;
}

// The upvalue of the frame's function named `name`: pushes it onto `to` and returns its
// index, or 0.
int FindUpvalue(FrameRef frame, const char* name, lua_State* to) {
    lua_Debug ar;
    if (!lua_getstack(frame.L, frame.level, &ar) || !lua_getinfo(frame.L, "f", &ar))
        return 0;
    int found = 0;
    for (int i = 1;; ++i) {
        const char* upvalue = lua_getupvalue(frame.L, -1, i);
        if (!upvalue)
            break;
        if (std::strcmp(upvalue, name) == 0) {
            found = i;
            lua_remove(frame.L, -2);  // the function, below the value
            if (to != nullptr)
                lua_xmove(frame.L, to, 1);
            else
                lua_pop(frame.L, 1);
            return found;
        }
        lua_pop(frame.L, 1);
    }
    lua_pop(frame.L, 1);
    return found;
}

FrameRef FrameUpvalues(lua_State* E) {
    return {static_cast<lua_State*>(lua_touserdata(E, lua_upvalueindex(1))),
            static_cast<int>(lua_tointeger(E, lua_upvalueindex(2)))};
}

// __index of a frame's scope: its locals, then its function's upvalues, then the globals.
int ScopeIndex(lua_State* E) {
    const FrameRef frame = FrameUpvalues(E);
    if (lua_type(E, 2) == LUA_TSTRING) {
        const char* name = lua_tostring(E, 2);
        if (FindLocal(frame, name, E) != 0 || FindUpvalue(frame, name, E) != 0)
            return 1;
    }
    lua_pushvalue(E, 2);
    lua_gettable(E, LUA_GLOBALSINDEX);
    return 1;
}

// __newindex of a frame's scope: assigns the local, the upvalue or the global.
int ScopeNewIndex(lua_State* E) {
    const FrameRef frame = FrameUpvalues(E);
    if (lua_type(E, 2) == LUA_TSTRING) {
        const char* name = lua_tostring(E, 2);
        lua_Debug ar;
        if (const int local = FindLocal(frame, name, nullptr);
            local != 0 && lua_getstack(frame.L, frame.level, &ar)) {
            lua_pushvalue(E, 3);
            lua_xmove(E, frame.L, 1);
            lua_setlocal(frame.L, &ar, local);
            return 0;
        }
        if (const int upvalue = FindUpvalue(frame, name, nullptr);
            upvalue != 0 && lua_getstack(frame.L, frame.level, &ar) &&
            lua_getinfo(frame.L, "f", &ar)) {
            lua_pushvalue(E, 3);
            lua_xmove(E, frame.L, 1);
            lua_setupvalue(frame.L, -2, upvalue);
            lua_pop(frame.L, 1);
            return 0;
        }
    }
    lua_pushvalue(E, 2);
    lua_pushvalue(E, 3);
    lua_settable(E, LUA_GLOBALSINDEX);
    return 0;
}

// Reads field `key` (at the top) of the value below it without metamethods, except the
// bound property getters of engine objects; replaces both with the result.
int HoverField(lua_State* L) {
    if (lua_istable(L, 1)) {
        lua_rawget(L, 1);
        return 1;
    }
    std::string className;
    bool alive = false;
    if (DescribeObject(L, 1, &className, &alive) && alive) {
        lua_gettable(L, 1);
        return 1;
    }
    return luaL_error(L, "not a table or an engine object");
}

}  // namespace

bool DescribeObject(lua_State* L, int index, std::string* className, bool* alive) {
    const detail::ObjectBox* box = detail::ToBox(L, index);
    if (!box)
        return false;
    *className = detail::ClassName(box->cls);
    *alive = box->object != nullptr &&
             (!box->cls || !box->cls->weakAlive || box->cls->weakAlive(box->weak));
    return true;
}

DebugValues::DebugValues(lua_State* L) : L_(L) {
    Reset();
}

DebugValues::~DebugValues() {
    luaL_unref(L_, LUA_REGISTRYINDEX, storeRef_);
}

void DebugValues::Reset() {
    luaL_unref(L_, LUA_REGISTRYINDEX, storeRef_);
    lua_newtable(L_);
    storeRef_ = luaL_ref(L_, LUA_REGISTRYINDEX);
    nextSlot_ = 1;
    refs_.clear();
}

int DebugValues::Store(int index) {
    index = index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(L_) + index + 1 : index;
    lua_rawgeti(L_, LUA_REGISTRYINDEX, storeRef_);
    lua_pushvalue(L_, index);
    lua_rawseti(L_, -2, nextSlot_);
    lua_pop(L_, 1);
    return nextSlot_++;
}

void DebugValues::PushStored(int slot) {
    lua_rawgeti(L_, LUA_REGISTRYINDEX, storeRef_);
    lua_rawgeti(L_, -1, slot);
    lua_remove(L_, -2);
}

int DebugValues::NewRef(Kind kind, FrameRef frame, int valueSlot) {
    refs_.push_back({kind, frame, valueSlot, {}});
    return static_cast<int>(refs_.size());
}

DebugValues::Ref& DebugValues::Find(int reference) {
    if (reference < 1 || static_cast<std::size_t>(reference) > refs_.size())
        throw DebugError("no such variable reference (the values are gone once the game runs)");
    return refs_[static_cast<std::size_t>(reference) - 1];
}

int DebugValues::LocalsOf(FrameRef frame) {
    return NewRef(Kind::Locals, frame, 0);
}

int DebugValues::UpvaluesOf(FrameRef frame) {
    return NewRef(Kind::Upvalues, frame, 0);
}

int DebugValues::Globals() {
    return NewRef(Kind::Globals, {}, 0);
}

std::string DebugValues::Text(int index) {
    switch (lua_type(L_, index)) {
        case LUA_TNIL:
            return "nil";
        case LUA_TBOOLEAN:
            return lua_toboolean(L_, index) ? "true" : "false";
        case LUA_TNUMBER:
            return NumberText(lua_tonumber(L_, index));
        case LUA_TSTRING: {
            std::size_t length = 0;
            const char* text = lua_tolstring(L_, index, &length);
            return Quoted(text, length, kMaxText);
        }
        case LUA_TTABLE: {
            const std::size_t length = lua_objlen(L_, index);
            return length > 0 ? "table [" + std::to_string(length) + "]" : "table";
        }
        case LUA_TFUNCTION: {
            lua_Debug ar;
            lua_pushvalue(L_, index);
            lua_getinfo(L_, ">S", &ar);
            if (std::strcmp(ar.what, "C") == 0)
                return "function [native]";
            return std::string("function ") + ar.short_src + ":" + std::to_string(ar.linedefined);
        }
        case LUA_TUSERDATA: {
            std::string className;
            bool alive = false;
            if (DescribeObject(L_, index, &className, &alive))
                return alive ? className : className + " (destroyed)";
            return "userdata";
        }
        case LUA_TTHREAD: {
            lua_State* co = lua_tothread(L_, index);
            lua_Debug ar;
            const char* status = lua_status(co) == LUA_YIELD ? "suspended"
                                 : lua_getstack(co, 0, &ar)  ? "running"
                                                             : "dead";
            return std::string("coroutine (") + status + ")";
        }
        default:
            return luaL_typename(L_, index);
    }
}

nlohmann::json DebugValues::Describe(int index, const std::string& name) {
    index = index < 0 ? lua_gettop(L_) + index + 1 : index;
    nlohmann::json variable = {{"name", name},
                               {"value", Text(index)},
                               {"type", luaL_typename(L_, index)},
                               {"variablesReference", 0}};
    if (lua_istable(L_, index)) {
        lua_pushnil(L_);
        const bool empty = lua_next(L_, index) == 0;
        if (!empty)
            lua_pop(L_, 2);
        if (!empty || lua_getmetatable(L_, index)) {
            if (empty)
                lua_pop(L_, 1);
            variable["variablesReference"] = NewRef(Kind::Table, {}, Store(index));
            if (const std::size_t length = lua_objlen(L_, index); length > 0)
                variable["indexedVariables"] = length;
        }
        return variable;
    }
    std::string className;
    bool alive = false;
    if (DescribeObject(L_, index, &className, &alive)) {
        variable["type"] = className;
        if (alive)
            variable["variablesReference"] = NewRef(Kind::Object, {}, Store(index));
        if (const detail::ObjectBox* box = detail::ToBox(L_, index);
            alive && box->cls && box->cls->describe)
            variable["value"] = className + " " + box->cls->describe(box->object);
    }
    return variable;
}

void DebugValues::ListTable(int tableIndex, const std::string& filter) {
    // {name, key, value} triples in a Lua array at the top of the stack.
    lua_newtable(L_);
    const int out = lua_gettop(L_);
    int count = 0;
    const auto add = [&](int keyIndex, int valueIndex) {
        lua_createtable(L_, 3, 0);
        lua_pushstring(L_, KeyName(L_, keyIndex).c_str());
        lua_rawseti(L_, -2, 1);
        lua_pushvalue(L_, keyIndex);
        lua_rawseti(L_, -2, 2);
        lua_pushvalue(L_, valueIndex);
        lua_rawseti(L_, -2, 3);
        lua_rawseti(L_, out, ++count);
    };
    const int length = static_cast<int>(lua_objlen(L_, tableIndex));
    if (filter != "named")
        for (int i = 1; i <= length && count < kMaxListed; ++i) {
            lua_pushinteger(L_, i);
            lua_rawgeti(L_, tableIndex, i);
            add(lua_gettop(L_) - 1, lua_gettop(L_));
            lua_pop(L_, 2);
        }
    if (filter == "indexed")
        return;
    const int namedStart = count;
    lua_pushnil(L_);
    while (lua_next(L_, tableIndex) != 0 && count < kMaxListed) {
        const bool inArray =
            lua_type(L_, -2) == LUA_TNUMBER && lua_tonumber(L_, -2) >= 1 &&
            lua_tonumber(L_, -2) <= length &&
            lua_tonumber(L_, -2) == static_cast<lua_Number>(static_cast<int>(lua_tonumber(L_, -2)));
        if (!inArray)
            add(lua_gettop(L_) - 1, lua_gettop(L_));
        lua_pop(L_, 1);
    }
    if (count >= kMaxListed)
        lua_pop(L_, 2);  // the key and value the loop stopped at
    // Named children in name order, so a listing reads the same every time.
    std::vector<std::pair<std::string, int>> names;
    for (int i = namedStart + 1; i <= count; ++i) {
        lua_rawgeti(L_, out, i);
        lua_rawgeti(L_, -1, 1);
        names.emplace_back(lua_tostring(L_, -1), i);
        lua_pop(L_, 2);
    }
    std::sort(names.begin(), names.end());
    lua_createtable(L_, count, 0);
    for (int i = 1; i <= namedStart; ++i) {
        lua_rawgeti(L_, out, i);
        lua_rawseti(L_, -2, i);
    }
    int at = namedStart;
    for (const auto& [name, index] : names) {
        lua_rawgeti(L_, out, index);
        lua_rawseti(L_, -2, ++at);
    }
    if (lua_getmetatable(L_, tableIndex)) {
        lua_createtable(L_, 3, 0);
        lua_pushliteral(L_, "[metatable]");
        lua_rawseti(L_, -2, 1);
        lua_pushvalue(L_, -2);
        lua_rawseti(L_, -2, 3);
        lua_rawseti(L_, -3, ++at);
        lua_pop(L_, 1);
    }
    lua_replace(L_, out);
}

void DebugValues::ListObject(int objectIndex) {
    lua_newtable(L_);
    const int out = lua_gettop(L_);
    const detail::ObjectBox* box = detail::ToBox(L_, objectIndex);
    std::set<std::string> names;
    for (const detail::ClassInfo* cls = box->cls; cls; cls = cls->Base()) {
        lua_rawgeti(L_, LUA_REGISTRYINDEX, cls->gettersRef);
        lua_pushnil(L_);
        while (lua_next(L_, -2) != 0) {
            if (lua_type(L_, -2) == LUA_TSTRING)
                names.insert(lua_tostring(L_, -2));
            lua_pop(L_, 1);
        }
        lua_pop(L_, 1);
    }
    int count = 0;
    for (const std::string& name : names) {
        lua_createtable(L_, 3, 0);
        lua_pushstring(L_, name.c_str());
        lua_rawseti(L_, -2, 1);
        lua_pushstring(L_, name.c_str());
        lua_rawseti(L_, -2, 2);
        // A getter that fails shows its error instead of a value.
        lua_pushvalue(L_, objectIndex);
        lua_pushstring(L_, name.c_str());
        lua_pushcclosure(
            L_,
            [](lua_State* L) {
                lua_gettable(L, 1);
                return 1;
            },
            0);
        lua_insert(L_, -3);
        if (lua_pcall(L_, 2, 1, 0) != 0) {
            const std::string error = lua_tostring(L_, -1) ? lua_tostring(L_, -1) : "error";
            lua_pop(L_, 1);
            lua_pushstring(L_, ("<error: " + error + ">").c_str());
        }
        lua_rawseti(L_, -2, 3);
        lua_rawseti(L_, out, ++count);
    }
}

void DebugValues::ListChildren(Ref& ref, const std::string& filter) {
    switch (ref.kind) {
        case Kind::Table: {
            PushStored(ref.valueSlot);
            ListTable(lua_gettop(L_), filter);
            lua_remove(L_, -2);
            return;
        }
        case Kind::Object: {
            PushStored(ref.valueSlot);
            ListObject(lua_gettop(L_));
            lua_remove(L_, -2);
            return;
        }
        case Kind::Globals:
            ListTable(LUA_GLOBALSINDEX, "named");
            return;
        case Kind::Locals:
        case Kind::Upvalues:
            break;
    }
    lua_newtable(L_);
    const int out = lua_gettop(L_);
    lua_Debug ar;
    if (!lua_getstack(ref.frame.L, ref.frame.level, &ar))
        return;
    const bool locals = ref.kind == Kind::Locals;
    if (!locals)
        lua_getinfo(ref.frame.L, "f", &ar);
    std::vector<std::string> seen;
    int count = 0;
    for (int i = 1;; ++i) {
        const char* name =
            locals ? lua_getlocal(ref.frame.L, &ar, i) : lua_getupvalue(ref.frame.L, -1, i);
        if (!name)
            break;
        lua_xmove(ref.frame.L, L_, 1);
        if (name[0] == '(' || (name[0] == '\0')) {
            lua_pop(L_, 1);
            continue;
        }
        // A later local of the same name shadows the earlier one.
        const auto shadowed = std::find(seen.begin(), seen.end(), name);
        int slot = ++count;
        if (shadowed != seen.end()) {
            slot = static_cast<int>(shadowed - seen.begin()) + 1;
            --count;
        } else {
            seen.emplace_back(name);
        }
        lua_createtable(L_, 3, 0);
        lua_pushstring(L_, name);
        lua_rawseti(L_, -2, 1);
        lua_insert(L_, -2);
        lua_rawseti(L_, -2, 3);
        lua_rawseti(L_, out, slot);
    }
    if (!locals)
        lua_pop(ref.frame.L, 1);
}

nlohmann::json DebugValues::Variables(const nlohmann::json& arguments) {
    const int reference = arguments.value("variablesReference", 0);
    const std::string filter = arguments.value("filter", "");
    const int start = std::max(0, arguments.value("start", 0));
    const int count = std::max(0, arguments.value("count", 0));
    lua_checkstack(L_, 16);
    const int top = lua_gettop(L_);
    Ref& found = Find(reference);
    ListChildren(found, filter);
    const int listed = static_cast<int>(lua_objlen(L_, -1));
    const int end = count > 0 ? std::min(listed, start + count) : listed;
    std::vector<Child> children;
    nlohmann::json variables = nlohmann::json::array();
    for (int i = start + 1; i <= end; ++i) {
        lua_rawgeti(L_, -1, i);
        lua_rawgeti(L_, -1, 1);
        const std::string name = lua_tostring(L_, -1);
        lua_pop(L_, 1);
        lua_rawgeti(L_, -1, 2);
        const int keySlot = lua_isnil(L_, -1) ? 0 : Store(-1);
        lua_pop(L_, 1);
        lua_rawgeti(L_, -1, 3);
        variables.push_back(Describe(-1, name));
        lua_pop(L_, 2);
        children.push_back({name, keySlot});
    }
    lua_settop(L_, top);
    // Find again: describing children added references and may have moved the vector.
    Ref& ref = Find(reference);
    for (Child& child : children)
        if (std::none_of(ref.children.begin(), ref.children.end(),
                         [&](const Child& known) { return known.name == child.name; }))
            ref.children.push_back(std::move(child));
    return {{"variables", variables}};
}

void DebugValues::PushScopeEnv(FrameRef frame) {
    if (!frame.L) {
        lua_pushvalue(L_, LUA_GLOBALSINDEX);
        return;
    }
    lua_newtable(L_);
    lua_createtable(L_, 0, 2);
    lua_pushlightuserdata(L_, frame.L);
    lua_pushinteger(L_, frame.level);
    lua_pushcclosure(L_, ScopeIndex, 2);
    lua_setfield(L_, -2, "__index");
    lua_pushlightuserdata(L_, frame.L);
    lua_pushinteger(L_, frame.level);
    lua_pushcclosure(L_, ScopeNewIndex, 2);
    lua_setfield(L_, -2, "__newindex");
    lua_setmetatable(L_, -2);
}

bool DebugValues::Run(FrameRef frame, const std::string& expression, bool allowStatement) {
    lua_checkstack(L_, 8);
    const std::string asExpression = "return " + expression;
    if (luaL_loadbuffer(L_, asExpression.data(), asExpression.size(), "=evaluate") != 0) {
        if (!allowStatement)
            return false;
        lua_pop(L_, 1);
        if (luaL_loadbuffer(L_, expression.data(), expression.size(), "=evaluate") != 0)
            return false;
    }
    PushScopeEnv(frame);
    lua_setfenv(L_, -2);
    // On a thread of its own, so the frames being inspected stay where they are.
    lua_State* E = lua_newthread(L_);
    lua_insert(L_, -2);
    lua_xmove(L_, E, 1);
    if (lua_pcall(E, 0, 1, 0) != 0) {
        lua_xmove(E, L_, 1);
        lua_remove(L_, -2);
        return false;
    }
    lua_xmove(E, L_, 1);
    lua_remove(L_, -2);
    return true;
}

nlohmann::json DebugValues::Evaluate(FrameRef frame, const std::string& expression, bool hover) {
    const int top = lua_gettop(L_);
    bool ok = false;
    if (hover) {
        // name(.name)* only: the first name from the scope, each field read raw.
        std::vector<std::string> parts;
        std::size_t start = 0;
        while (true) {
            const std::size_t dot = expression.find('.', start);
            parts.push_back(expression.substr(start, dot == std::string::npos ? dot : dot - start));
            if (dot == std::string::npos)
                break;
            start = dot + 1;
        }
        if (!std::all_of(parts.begin(), parts.end(), IsIdentifier))
            throw DebugError("hover shows names and fields only (evaluating could have effects)");
        ok = Run(frame, parts.front(), false);
        for (std::size_t i = 1; ok && i < parts.size(); ++i) {
            lua_pushcfunction(L_, HoverField);
            lua_insert(L_, -2);
            lua_pushstring(L_, parts[i].c_str());
            ok = lua_pcall(L_, 2, 1, 0) == 0;
        }
    } else {
        ok = Run(frame, expression, true);
    }
    if (!ok) {
        const std::string error = lua_tostring(L_, -1) ? lua_tostring(L_, -1) : "error";
        lua_settop(L_, top);
        throw DebugError(error);
    }
    nlohmann::json variable = Describe(-1, "");
    lua_settop(L_, top);
    nlohmann::json result = {{"result", variable["value"]},
                             {"type", variable["type"]},
                             {"variablesReference", variable["variablesReference"]}};
    if (variable.contains("indexedVariables"))
        result["indexedVariables"] = variable["indexedVariables"];
    return result;
}

nlohmann::json DebugValues::SetVariable(FrameRef frame, const nlohmann::json& arguments) {
    const int reference = arguments.value("variablesReference", 0);
    const std::string name = arguments.value("name", "");
    const std::string value = arguments.value("value", "");
    Ref ref = Find(reference);
    const int top = lua_gettop(L_);
    const FrameRef scope =
        ref.kind == Kind::Locals || ref.kind == Kind::Upvalues ? ref.frame : frame;
    if (!Run(scope, value, false)) {
        const std::string error = lua_tostring(L_, -1) ? lua_tostring(L_, -1) : "error";
        lua_settop(L_, top);
        throw DebugError(error);
    }
    const int valueIndex = lua_gettop(L_);
    switch (ref.kind) {
        case Kind::Locals:
        case Kind::Upvalues: {
            lua_Debug ar;
            const bool local = ref.kind == Kind::Locals;
            const int index = local ? FindLocal(ref.frame, name.c_str(), nullptr)
                                    : FindUpvalue(ref.frame, name.c_str(), nullptr);
            if (index == 0 || !lua_getstack(ref.frame.L, ref.frame.level, &ar)) {
                lua_settop(L_, top);
                throw DebugError("no variable " + name + " in this frame");
            }
            lua_pushvalue(L_, valueIndex);
            lua_xmove(L_, ref.frame.L, 1);
            if (local) {
                lua_setlocal(ref.frame.L, &ar, index);
            } else {
                lua_getinfo(ref.frame.L, "f", &ar);
                lua_insert(ref.frame.L, -2);
                lua_setupvalue(ref.frame.L, -2, index);
                lua_pop(ref.frame.L, 1);
            }
            break;
        }
        case Kind::Globals:
            lua_pushstring(L_, name.c_str());
            lua_pushvalue(L_, valueIndex);
            lua_rawset(L_, LUA_GLOBALSINDEX);
            break;
        case Kind::Table:
        case Kind::Object: {
            const auto child = std::find_if(ref.children.begin(), ref.children.end(),
                                            [&](const Child& c) { return c.name == name; });
            if (child == ref.children.end() || child->keySlot == 0) {
                lua_settop(L_, top);
                throw DebugError("no field " + name + " listed here");
            }
            // Bound objects assign through their property setters, which may refuse.
            lua_pushcfunction(L_, [](lua_State* L) {
                lua_settable(L, 1);
                return 0;
            });
            PushStored(ref.valueSlot);
            PushStored(child->keySlot);
            lua_pushvalue(L_, valueIndex);
            if (lua_pcall(L_, 3, 0, 0) != 0) {
                const std::string error = lua_tostring(L_, -1) ? lua_tostring(L_, -1) : "error";
                lua_settop(L_, top);
                throw DebugError(error);
            }
            break;
        }
    }
    nlohmann::json variable = Describe(valueIndex, name);
    lua_settop(L_, top);
    variable.erase("name");
    return variable;
}

}  // namespace script::debug
