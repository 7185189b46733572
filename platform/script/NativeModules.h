#pragma once
// Open functions of the native Lua modules, in the order the host opens them:
// luaopen_pb, luaopen_sproto_core, luaopen_protobuf_c, luaopen_lpeg, luaopen_bit,
// luaopen_socket_core, then luaopen_cjson and luaopen_cjson_safe (stored by the host in
// the loaded-modules table). Each leaves its module table on the stack.
//
// pb is Tessel's own (PbModule.cpp, its codec driven by descriptors libprotobuf parses);
// like lpeg and bit it also becomes the global `pb`, and it puts itself and its
// submodules in package.loaded. sproto.core (SprotoModule.cpp) is Tessel's own too and
// registers in package.loaded, and so does protobuf.c (PbcModule.cpp, on the pb module's
// schema reader and wire helpers). lpeg,
// socket.core and the two cjson modules are the linked static archives; bit is LuaJIT's own.

#include <lua.hpp>

extern "C" {
int luaopen_pb(lua_State* L);
int luaopen_sproto_core(lua_State* L);
int luaopen_protobuf_c(lua_State* L);
int luaopen_lpeg(lua_State* L);
int luaopen_socket_core(lua_State* L);
int luaopen_cjson(lua_State* L);
int luaopen_cjson_safe(lua_State* L);
}

namespace script {

// The native modules in host order (without the two cjson modules), for a loop.
struct NativeModule {
    const char* name;
    lua_CFunction open;
};
inline constexpr NativeModule kNativeModules[] = {
    {"pb", luaopen_pb},
    {"sproto.core", luaopen_sproto_core},
    {"protobuf.c", luaopen_protobuf_c},
    {"lpeg", luaopen_lpeg},
    {"bit", luaopen_bit},
    {"socket.core", luaopen_socket_core},
};

}  // namespace script
