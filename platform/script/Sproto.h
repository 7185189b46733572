#pragma once
// sproto messages for the sproto.core module: the schema binary a sproto schema parser
// writes (itself a sproto message of types and protocols), and the wire format: a header
// of 16-bit slots (small integers and booleans inline, odd values skipping tags, zero for
// a value in the data part) followed by the data parts, each a 32-bit length and its
// bytes. Also the 0-packing that wraps messages on the wire. Readers never look past
// their input; errors are ScriptErrors.

#include <lua.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace script {

struct SprotoField {
    enum class Kind : uint8_t { Integer, Boolean, String, Double, Struct };
    std::string name;
    int tag = 0;
    Kind kind = Kind::Integer;
    bool binary = false;  // a string of bytes (the same on the wire)
    int64_t decimal = 0;  // integer(n): stored as value * 10^n; 0 for plain integers
    bool array = false;
    int key = -1;      // *T(key): the tag of the key field in T
    bool map = false;  // *T(): a two-field T read as key and value
    int type = -1;     // the struct type's index
};

struct SprotoType {
    std::string name;
    std::vector<SprotoField> fields;  // by tag
    const SprotoField* ByTag(int tag) const;
};

struct SprotoProtocol {
    std::string name;
    int tag = 0;
    int request = -1;
    int response = -1;
    bool confirm = false;  // `response nil`: an answer without content
};

class SprotoSchema {
  public:
    // The schema of a schema binary; throws ScriptError when it does not read.
    static std::shared_ptr<const SprotoSchema> Parse(std::string_view binary);

    std::vector<SprotoType> types;
    std::vector<SprotoProtocol> protocols;

    const SprotoType* FindType(std::string_view name) const;
    const SprotoProtocol* FindProtocol(std::string_view name) const;
    const SprotoProtocol* FindProtocol(int tag) const;
};

// Encodes the table at `index` as `type`.
std::string SprotoEncode(lua_State* L, const SprotoSchema& schema, const SprotoType& type,
                         int index);
// Decodes a message of `type` from the front of the bytes into a new table (or the table
// at `into`, 0 for none) left on the stack; returns the bytes the message took.
size_t SprotoDecode(lua_State* L, const SprotoSchema& schema, const SprotoType& type,
                    const char* data, size_t size, int into);
// Pushes a table of the type's zero values.
void SprotoPushDefault(lua_State* L, const SprotoSchema& schema, const SprotoType& type);

// 0-packing: each group of 8 bytes becomes a bitmap of its non-zero bytes and those
// bytes; 0xff N is followed by N + 1 groups taken as they are.
std::string SprotoPack(std::string_view bytes);
// The unpacked bytes (a multiple of 8); throws ScriptError on a truncated stream.
std::string SprotoUnpack(std::string_view packed);

}  // namespace script
