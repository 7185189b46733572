// protobuf.c on outside bytes, over the fixed schema of the pb tests: the first byte
// picks a message type, the rest is decoded with _decode (sub-messages decoded too,
// through the callback), read through _rmessage_new and a pattern. Each must succeed or
// say false / nil; when _decode takes the bytes, the read message must take them too.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "platform/script/NativeModules.h"

namespace {

constexpr const char* kTypes[] = {"game.Player",  "game.Item",  "legacy.Login", "legacy.Defaults",
                                  "wire.Scalars", "wire.Lists", "wire.Maps",    "wire.Node"};

constexpr const char* kScript = R"(
    local c = require 'protobuf.c'
    env = c._env_new()
    c._env_register(env, schema)
    local pattern = c._pattern_new(env, 'game.Player', 'name %s items %a level %d')
    local decode
    local function cb(typename, bytes)
        local t = {}
        if not decode(typename, bytes, t) then error('a sub-message the parent took fails') end
        return t
    end
    function decode(typename, bytes, t)
        return c._decode(env, cb, t, typename, bytes)
    end
    function check(typename, bytes)
        local ok, decoded = pcall(decode, typename, bytes, {})
        if not ok then return true end  -- a sub-message that does not read
        local m = c._rmessage_new(env, typename, bytes)
        if decoded ~= (m ~= nil) then return false end
        if m then
            for name in pairs({ name = 1, id = 1, items = 1, value = 1, count = 1 }) do
                if c._env_type(env, typename, name) ~= 0 then
                    c._rmessage_size(m, name)
                end
            end
        end
        c._pattern_unpack(pattern, 'sad', 24, bytes)
        return true
    end
)";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    static const std::string schema = [] {
        std::ifstream in(TESSEL_PBC_FUZZ_SET, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }();
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_pushcfunction(L, luaopen_protobuf_c);
    lua_call(L, 0, 0);
    lua_pushlstring(L, schema.data(), schema.size());
    lua_setglobal(L, "schema");
    if (luaL_dostring(L, kScript) != 0)
        std::abort();
    lua_getglobal(L, "check");
    lua_pushstring(L, kTypes[data[0] % std::size(kTypes)]);
    lua_pushlstring(L, reinterpret_cast<const char*>(data + 1), size - 1);
    const bool ran = lua_pcall(L, 2, 1, 0) == 0;
    if (!ran)
        std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
    if (!ran || !lua_toboolean(L, -1))
        std::abort();
    lua_close(L);
    return 0;
}
