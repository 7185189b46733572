#include "platform/script/ValueTypes.h"

namespace script::detail {
namespace {

// One registry key per kind; the address is the key.
char metatableKeys[4];
constexpr const char* kKindNames[4] = {"Vector2", "Vector3", "Vector4", "Quaternion"};
constexpr const char* kComponentNames[4] = {"x", "y", "z", "w"};

}  // namespace

void PushValueTable(lua_State* L, ValueKind kind, const float* components, int count) {
    lua_createtable(L, 0, count);
    for (int i = 0; i < count; ++i) {
        lua_pushnumber(L, components[i]);
        lua_setfield(L, -2, kComponentNames[i]);
    }
    lua_pushlightuserdata(L, &metatableKeys[static_cast<int>(kind)]);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1))
        lua_setmetatable(L, -2);
    else
        lua_pop(L, 1);
}

void ReadValueTable(lua_State* L, int index, float* components, int count) {
    const int table = index < 0 ? lua_gettop(L) + index + 1 : index;
    for (int i = 0; i < count; ++i) {
        lua_getfield(L, table, kComponentNames[i]);
        components[i] = static_cast<float>(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }
}

bool IsValueTable(lua_State* L, int index) {
    return lua_istable(L, index);
}

void CacheValueMetatables(lua_State* L) {
    for (int kind = 0; kind < 4; ++kind) {
        lua_pushlightuserdata(L, &metatableKeys[kind]);
        lua_getglobal(L, kKindNames[kind]);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
}

}  // namespace script::detail
