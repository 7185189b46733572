// The first byte picks a message type of the fixed schema, the rest is decoded with
// pb.decode. Decoding must either raise a script error or give a table that pb.encode
// takes back and whose bytes decode to an equal table (map entries may come out in
// another order, so the bytes themselves may differ).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <google/protobuf/stubs/logging.h>

#include "platform/script/NativeModules.h"

namespace {

constexpr const char* kTypes[] = {"game.Player", "game.Item", "game.Vec", "legacy.Login"};

void Check(bool condition) {
    if (!condition)
        std::abort();
}

lua_State* NewState() {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_pushcfunction(L, luaopen_pb);
    lua_call(L, 0, 0);
    static const std::string set = [] {
        std::ifstream in(TESSEL_PB_FUZZ_SET, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }();
    lua_pushlstring(L, set.data(), set.size());
    lua_setglobal(L, "schema");
    Check(luaL_dostring(L, R"(assert(pb.load(schema))
        local function same(a, b)
            if type(a) ~= 'table' or type(b) ~= 'table' then
                return a == b or (a ~= a and b ~= b)
            end
            for k, v in pairs(a) do if not same(v, b[k]) then return false end end
            for k in pairs(b) do if a[k] == nil then return false end end
            return true
        end
        function roundtrip(name, bytes)
            local ok, t = pcall(pb.decode, name, bytes)
            return not ok or same(t, pb.decode(name, pb.encode(name, t)))
        end)") == 0);
    return L;
}

}  // namespace

// The library logs each string field with broken UTF-8 it meets; the fuzzer's own output
// would drown in those lines. What decoding refuses is seen through the script error.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    google::protobuf::SetLogHandler(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // A state per input: the schema the state owns lives in memory that LuaJIT maps
    // itself, where the leak checker would not see it held.
    lua_State* L = NewState();
    lua_getglobal(L, "roundtrip");
    lua_pushstring(L, kTypes[data[0] % 4]);
    lua_pushlstring(L, reinterpret_cast<const char*>(data + 1), size - 1);
    // A raise from encode (a decoded table it refuses) is a finding too.
    const bool ran = lua_pcall(L, 2, 1, 0) == 0;
    if (!ran)
        std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
    Check(ran && lua_toboolean(L, -1));
    lua_close(L);
    return 0;
}
