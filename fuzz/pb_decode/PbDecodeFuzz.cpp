// The first byte picks a message type of the fixed schema and the options, the rest is
// decoded with pb.decode. Decoding must either raise a script error or give a table that
// pb.encode takes back and whose bytes decode to an equal table (map entries may come out
// in another order, so the bytes themselves may differ). pb.slice walks the same bytes
// as far as they read as wire format.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include <google/protobuf/stubs/logging.h>

#include "platform/script/NativeModules.h"

namespace {

constexpr const char* kTypes[] = {"game.Player",  "game.Item",  "legacy.Login", "legacy.Defaults",
                                  "wire.Scalars", "wire.Lists", "wire.Maps",    "wire.Node"};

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
        local options = { 'int64_as_string', 'int64_as_hexstring', 'enum_as_value',
            'no_default_values', 'decode_default_array', 'decode_default_message' }
        local slice = require 'pb.slice'
        local function walk(s, depth)
            while #s > 0 do
                local ok, tag = pcall(s.unpack, s, 'v')
                if not ok or type(tag) ~= 'number' then return end
                local wire = tag % 8
                local format = ({ [0] = 'v', [1] = 'q', [2] = 's', [5] = 'd' })[wire]
                if not format then return end
                if wire == 2 and depth < 8 and pcall(s.enter, s) then
                    walk(s, depth + 1)
                    s:leave()
                elseif not pcall(s.unpack, s, format) then
                    return
                end
            end
        end
        function roundtrip(name, option, bytes)
            if option then pb.option(options[option]) end
            walk(slice.new(bytes), 0)
            local ok, t = pcall(pb.decode, name, bytes)
            if not ok then return true end
            local again = pb.decode(name, pb.encode(name, t))
            -- Default messages filled in on decode are on the wire after encode, and get
            -- defaults of their own on the next decode: only the encode must succeed.
            if options[option] == 'decode_default_message' then return true end
            -- Without default values a zero read from the wire is not written back, so
            -- the first round may lose it; the second must change nothing.
            if options[option] == 'no_default_values' then
                return same(again, pb.decode(name, pb.encode(name, again)))
            end
            return same(t, again)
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
    lua_pushstring(L, kTypes[data[0] % std::size(kTypes)]);
    const int option = data[0] / std::size(kTypes) % 8;  // 1..6 pick an option, else none
    if (option >= 1 && option <= 6)
        lua_pushnumber(L, option);
    else
        lua_pushnil(L);
    lua_pushlstring(L, reinterpret_cast<const char*>(data + 1), size - 1);
    // A raise from encode (a decoded table it refuses) is a finding too.
    const bool ran = lua_pcall(L, 3, 1, 0) == 0;
    if (!ran)
        std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
    Check(ran && lua_toboolean(L, -1));
    lua_close(L);
    return 0;
}
