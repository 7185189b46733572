#include "platform/script/NativeModules.h"

namespace {

int RaiseUnavailable(lua_State* L) {
    return luaL_error(L, "%s is not available in this build", lua_tostring(L, lua_upvalueindex(1)));
}

// Any name read from the module gives a function that raises the error when called.
int UnavailableIndex(lua_State* L) {
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushcclosure(L, RaiseUnavailable, 1);
    return 1;
}

// A module table whose listed functions (and every other name) raise the error.
int OpenUnavailable(lua_State* L, const char* moduleName, const char* const* functions) {
    lua_newtable(L);
    for (const char* const* function = functions; *function; ++function) {
        lua_pushstring(L, moduleName);
        lua_pushcclosure(L, RaiseUnavailable, 1);
        lua_setfield(L, -2, *function);
    }
    lua_createtable(L, 0, 1);
    lua_pushstring(L, moduleName);
    lua_pushcclosure(L, UnavailableIndex, 1);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    // require finds it, and its functions say what is missing.
    lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
    lua_pushvalue(L, -2);
    lua_setfield(L, -2, moduleName);
    lua_pop(L, 1);
    return 1;
}

}  // namespace

extern "C" int luaopen_protobuf_c(lua_State* L) {
    static const char* const functions[] = {"_env_new", "_env_register", "_decode", "_pattern_new",
                                            nullptr};
    return OpenUnavailable(L, "protobuf.c", functions);
}
