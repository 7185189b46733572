// sproto.core on outside bytes. The first byte picks the mode: an even one reads the rest
// as a schema binary and, when it builds, decodes the same bytes with each of its types;
// an odd one decodes the rest with one type of the fixed schema below. A message that
// decodes must encode, and its encoding decode again. Unpacking the bytes must either
// refuse them or give bytes that pack and unpack to the same.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/script/Errors.h"
#include "platform/script/NativeModules.h"
#include "platform/script/Sproto.h"

namespace {

// Person { name 0 : string, age 1 : integer, marital 2 : boolean, children 3 : *Person },
// Data { numbers 0 : *integer, bools 1 : *boolean, number 2 : integer, double 4 : double,
// doubles 5 : *double, fpn 6 : integer(2), names 8 : *string }, Pair { key 0 : string,
// value 1 : integer }, Book { people 0 : *Person(name), pairs 1 : *Pair(), title 5 : string }.
const std::string kSchema(
    "\x01\x00\x00\x00\xe3\x01\x00\x00\x74\x00\x00\x00\x02\x00\x00\x00\x00\x00\x06\x00\x00\x00\x50"
    "\x65\x72\x73\x6f\x6e\x60\x00\x00\x00\x12\x00\x00\x00\x04\x00\x00\x00\x06\x00\x01\x00\x02\x00"
    "\x04\x00\x00\x00\x6e\x61\x6d\x65\x11\x00\x00\x00\x04\x00\x00\x00\x02\x00"
    "\x01\x00\x04\x00\x03\x00\x00\x00\x61\x67\x65\x15\x00\x00\x00\x04\x00\x00\x00\x04\x00\x01\x00"
    "\x06\x00\x07\x00\x00\x00\x6d\x61\x72\x69\x74\x61\x6c\x18\x00\x00\x00\x05\x00\x00\x00\x01\x00"
    "\x02\x00\x08\x00\x04\x00\x08\x00\x00\x00\x63\x68\x69\x6c\x64\x72\x65\x6e"
    "\xbf\x00\x00\x00\x02\x00\x00\x00\x00\x00\x04\x00\x00\x00\x44\x61\x74\x61\xad\x00\x00\x00\x17"
    "\x00\x00\x00\x05\x00\x00\x00\x02\x00\x01\x00\x02\x00\x04\x00\x07\x00\x00\x00\x6e\x75\x6d\x62"
    "\x65\x72\x73\x15\x00\x00\x00\x05\x00\x00\x00\x04\x00\x01\x00\x04\x00\x04"
    "\x00\x05\x00\x00\x00\x62\x6f\x6f\x6c\x73\x14\x00\x00\x00\x04\x00\x00\x00\x02\x00\x01\x00\x06"
    "\x00\x06\x00\x00\x00\x6e\x75\x6d\x62\x65\x72\x14\x00\x00\x00\x04\x00\x00\x00\x08\x00\x01\x00"
    "\x0a\x00\x06\x00\x00\x00\x64\x6f\x75\x62\x6c\x65\x17\x00\x00\x00\x05\x00"
    "\x00\x00\x08\x00\x01\x00\x0c\x00\x04\x00\x07\x00\x00\x00\x64\x6f\x75\x62\x6c\x65\x73\x11\x00"
    "\x00\x00\x04\x00\x00\x00\x02\x00\xca\x00\x0e\x00\x03\x00\x00\x00\x66\x70\x6e\x15\x00\x00\x00"
    "\x05\x00\x00\x00\x06\x00\x01\x00\x12\x00\x04\x00\x05\x00\x00\x00\x6e\x61"
    "\x6d\x65\x73\x3e\x00\x00\x00\x02\x00\x00\x00\x00\x00\x04\x00\x00\x00\x50\x61\x69\x72\x2c\x00"
    "\x00\x00\x11\x00\x00\x00\x04\x00\x00\x00\x06\x00\x01\x00\x02\x00\x03\x00\x00\x00\x6b\x65\x79"
    "\x13\x00\x00\x00\x04\x00\x00\x00\x02\x00\x01\x00\x04\x00\x05\x00\x00\x00"
    "\x76\x61\x6c\x75\x65\x62\x00\x00\x00\x02\x00\x00\x00\x00\x00\x04\x00\x00\x00\x42\x6f\x6f\x6b"
    "\x50\x00\x00\x00\x18\x00\x00\x00\x06\x00\x00\x00\x01\x00\x02\x00\x02\x00\x04\x00\x02\x00\x06"
    "\x00\x00\x00\x70\x65\x6f\x70\x6c\x65\x19\x00\x00\x00\x07\x00\x00\x00\x01"
    "\x00\x06\x00\x04\x00\x04\x00\x01\x00\x04\x00\x05\x00\x00\x00\x70\x61\x69\x72\x73\x13\x00\x00"
    "\x00\x04\x00\x00\x00\x06\x00\x01\x00\x0c\x00\x05\x00\x00\x00\x74\x69\x74\x6c\x65",
    491);

void Check(bool condition) {
    if (!condition)
        std::abort();
}

// Decodes, and for a message that decodes, encodes and decodes again.
void RoundTrip(lua_State* L, const script::SprotoSchema& schema, const script::SprotoType& type,
               std::string_view bytes) {
    const int top = lua_gettop(L);
    try {
        script::SprotoDecode(L, schema, type, bytes.data(), bytes.size(), 0);
    } catch (const script::ScriptError&) {
        lua_settop(L, top);
        return;
    }
    try {
        const std::string again = script::SprotoEncode(L, schema, type, -1);
        script::SprotoDecode(L, schema, type, again.data(), again.size(), 0);
    } catch (const script::ScriptError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        std::abort();
    }
    lua_settop(L, top);
}

void Unpacking(std::string_view bytes) {
    std::string plain;
    try {
        plain = script::SprotoUnpack(bytes);
    } catch (const script::ScriptError&) {
        return;
    }
    Check(plain.size() % 8 == 0);
    Check(script::SprotoUnpack(script::SprotoPack(plain)) == plain);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    Unpacking(rest);
    lua_State* L = luaL_newstate();
    if (data[0] % 2 == 0) {
        try {
            const auto schema = script::SprotoSchema::Parse(rest);
            for (const script::SprotoType& type : schema->types)
                RoundTrip(L, *schema, type, rest);
        } catch (const script::ScriptError&) {
        }
    } else {
        static const auto fixed = script::SprotoSchema::Parse(kSchema);
        RoundTrip(L, *fixed, fixed->types[data[0] / 2 % fixed->types.size()], rest);
    }
    lua_close(L);
    return 0;
}
