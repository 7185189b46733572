// Tessel.FileHelper, Tessel.ZipLibUtils, the byte-array wrapper they hand to scripts and
// its callback constructor System.Action_Tessel_ByteArray.

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "bridge/bindings/Registrations.h"
#include "bytes/ByteArray.h"
#include "bytes/ZipLibUtils.h"
#include "core/FileHelper.h"
#include "core/JsonHelper.h"
#include "platform/script/Binding.h"
#include "platform/script/Delegates.h"

namespace Tessel::bindings {
namespace {

using Json = JsonHelper::Json;
using Bytes = std::vector<uint8_t>;

constexpr int kMaxJsonDepth = 64;

Json ToJson(lua_State* L, int index, int depth);

// A table whose keys are exactly 1..n (n > 0) is an array; any other table an object.
bool IsSequence(lua_State* L, int index) {
    const int length = static_cast<int>(lua_objlen(L, index));
    if (length == 0)
        return false;
    int keys = 0;
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
        lua_pop(L, 1);
        ++keys;
    }
    return keys == length;
}

Json TableToJson(lua_State* L, int index, int depth) {
    if (depth > kMaxJsonDepth)
        throw script::ScriptError("the table is nested too deeply (or refers to itself)");
    if (IsSequence(L, index)) {
        Json array = Json::array();
        const int length = static_cast<int>(lua_objlen(L, index));
        for (int i = 1; i <= length; ++i) {
            lua_rawgeti(L, index, i);
            array.push_back(ToJson(L, lua_gettop(L), depth + 1));
            lua_pop(L, 1);
        }
        return array;
    }
    Json object = Json::object();
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
        const int keyType = lua_type(L, -2);
        if (keyType != LUA_TSTRING && keyType != LUA_TNUMBER) {
            lua_pop(L, 2);
            throw script::ScriptError("JSON object keys must be strings or numbers");
        }
        lua_pushvalue(L, -2);  // converting a copy keeps lua_next's key intact
        const std::string key = lua_tostring(L, -1);
        lua_pop(L, 1);
        object[key] = ToJson(L, lua_gettop(L), depth + 1);
        lua_pop(L, 1);
    }
    return object;
}

Json NumberToJson(lua_Number number) {
    constexpr auto kLimit = static_cast<lua_Number>(std::numeric_limits<std::int64_t>::max());
    if (std::isfinite(number) && std::floor(number) == number && std::fabs(number) < kLimit)
        return static_cast<std::int64_t>(number);
    return number;
}

// A script value as JSON: nil null, booleans, numbers, strings, tables.
Json ToJson(lua_State* L, int index, int depth) {
    switch (lua_type(L, index)) {
        case LUA_TNIL:
        case LUA_TNONE:
            return nullptr;
        case LUA_TBOOLEAN:
            return lua_toboolean(L, index) != 0;
        case LUA_TNUMBER:
            return NumberToJson(lua_tonumber(L, index));
        case LUA_TSTRING:
            return std::string(lua_tostring(L, index));
        case LUA_TTABLE:
            return TableToJson(L, index, depth);
        default:
            throw script::ScriptError(std::string("cannot write a ") + luaL_typename(L, index) +
                                      " value as JSON");
    }
}

// FileHelper.WriteJsonObj(path, value, compress, prettyPrint) for any script value.
// Its arguments are checked like those of any bound method: (string, value, boolean,
// boolean), or the surface's "invalid arguments" error.
int WriteJsonObj(lua_State* L) {
    if (lua_gettop(L) != 4 || lua_type(L, 1) != LUA_TSTRING || !lua_isboolean(L, 3) ||
        !lua_isboolean(L, 4))
        return luaL_error(L, "invalid arguments to method: Tessel.FileHelper.WriteJsonObj");
    try {
        const std::string path = lua_tostring(L, 1);
        const Json json = ToJson(L, 2, 0);
        FileHelper::WriteAllText(path, JsonHelper::Dump(json, lua_toboolean(L, 4) != 0),
                                 lua_toboolean(L, 3) != 0);
        return 0;
    } catch (const std::exception& error) {
        lua_pushstring(L, error.what());
    }
    return lua_error(L);
}

void BindFileHelper(script::LuaState& state) {
    script::ClassBuilder<FileHelper>(state, "Tessel.FileHelper")
        .Constructor<>()
        .Raw("WriteJsonObj", WriteJsonObj)
        .Static<&FileHelper::WriteAllBytes>("WriteAllBytes")
        .Params({"pPath", "pBytes", "pIsCompress"})
        .Static<&FileHelper::WriteAllText>("WriteAllText")
        .Params({"pPath", "pText", "pIsCompress"})
        .Static<&FileHelper::ExcludeFromBackupUrl>("ExcludeFromBackupUrl")
        .Params({"pPath"})
        .Static<&FileHelper::CreateFileDirectory>("CreateFileDirectory")
        .Params({"pPath"})
        .Static<&FileHelper::CreateDirectory>("CreateDirectory")
        .Params({"pPath"})
        .Static<&FileHelper::ReadAllBytes>("ReadAllBytes")
        .Params({"pPath", "pIsUnCompress"})
        .Static<&FileHelper::ReadAllText>("ReadAllText")
        .Params({"pPath", "pIsUnCompress"});
}

void BindZip(script::LuaState& state) {
    script::ClassBuilder<ZipLibUtils>(state, "Tessel.ZipLibUtils")
        .Constructor<>()
        .Static("Uncompress", [](const Bytes& bytes) { return ZipLibUtils::Uncompress(bytes); })
        .Params({"pBytes"})
        .Doc("The gunzipped bytes.")
        .Static("Compress", [](const Bytes& bytes) { return ZipLibUtils::Compress(bytes); })
        .Params({"pBytes"})
        .Doc("The gzipped bytes.");
}

void BindByteArray(script::LuaState& state) {
    script::ClassBuilder<ByteArray>(state, "Tessel.ByteArray")
        .Factory([](const Bytes& bytes) { return ByteArray(bytes); })
        .Params({"bytes"})
        .Doc("Bytes as an object.")
        .ReadOnly<&ByteArray::Length>("Length")
        // The content as a Lua string (nil when there is none).
        .ReadOnly("bytes",
                  [](const ByteArray& self) -> std::optional<Bytes> {
                      if (!self.bytes())
                          return std::nullopt;
                      return *self.bytes();
                  })
        .Method<&ByteArray::UnCompress>("UnCompress")
        .Method<&ByteArray::Compress>("Compress")
        .Method<&ByteArray::ToBase64String>("ToBase64String")
        .Method<&ByteArray::ToUTF8String>("ToUTF8String")
        .Method<&ByteArray::ToEncodingString>("ToEncodingString")
        .Static<&ByteArray::CreateFromUtf8>("CreateFromUtf8")
        .Params({"text"})
        .Doc("The bytes of a text.")
        .Static<&ByteArray::CreateFromBase64>("CreateFromBase64")
        .Params({"text"})
        .Doc("The bytes a Base64 text stands for.")
        .Static<&ByteArray::Copy>("Copy")
        .Params({"source"})
        .Doc("A copy of the bytes.");
}

}  // namespace

void BindIo(script::LuaState& state) {
    BindFileHelper(state);
    BindZip(state);
    BindByteArray(state);
}

void BindIoDelegates(script::LuaState& state) {
    script::RegisterDelegate<void(ByteArray)>(state, "Action_Tessel_ByteArray");
}

}  // namespace Tessel::bindings
