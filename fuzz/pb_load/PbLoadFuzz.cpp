// Arbitrary bytes given to pb.load: it must refuse them or take them, take a set it took
// once again, and every type of a set it took must then decode those same bytes, encode
// what it decoded, give its default table and list its fields without failing other
// than by a script error (a schema may be odd in every way a set can be).
#include <google/protobuf/stubs/logging.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/script/NativeModules.h"

namespace {

constexpr const char* kScript = R"(
    local bytes = ...
    local ok = pb.load(bytes)
    if not ok then return true end
    if not pb.load(bytes) then return false end
    for name, _, kind in pb.types() do
        for _ in pb.fields(name) do end
        if kind ~= 'enum' then
            pcall(pb.defaults, name)
            local decoded, t = pcall(pb.decode, name, bytes)
            if decoded then pcall(pb.encode, name, t) end
            pcall(pb.encode, name, { [1] = 1, x = 'x' })
        end
    end
    return true
)";

}  // namespace

// The library logs every descriptor it refuses; at fuzzing speed that is gigabytes of
// lines that hide the fuzzer's own output. Refusals are seen through pb.load's result.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    google::protobuf::SetLogHandler(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_pushcfunction(L, luaopen_pb);
    lua_call(L, 0, 0);
    if (luaL_loadstring(L, kScript) != 0)
        std::abort();
    lua_pushlstring(L, reinterpret_cast<const char*>(data), size);
    const bool ran = lua_pcall(L, 1, 1, 0) == 0;
    if (!ran)
        std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
    if (!ran || !lua_toboolean(L, -1))
        std::abort();
    lua_close(L);
    return 0;
}
