#include "platform/script/PbObjects.h"

#include <new>

#include "platform/script/Errors.h"
#include "platform/script/PbCodec.h"
#include "platform/script/PbWire.h"

namespace script {

namespace {

template <typename T>
T* ToObject(lua_State* L, int index, const char* typeName) {
    if (lua_type(L, index) != LUA_TUSERDATA || !lua_getmetatable(L, index))
        return nullptr;
    luaL_getmetatable(L, typeName);
    const bool same = lua_rawequal(L, -1, -2);
    lua_pop(L, 2);
    return same ? static_cast<T*>(lua_touserdata(L, index)) : nullptr;
}

template <typename T>
T& CheckObject(lua_State* L, int index, const char* typeName) {
    T* object = ToObject<T>(L, index, typeName);
    if (!object)
        throw ScriptError(std::string("expected a ") + typeName + " as argument " +
                          std::to_string(index) + ", got " + luaL_typename(L, index));
    return *object;
}

template <typename T>
int Collect(lua_State* L) {
    static_cast<T*>(lua_touserdata(L, 1))->~T();
    return 0;
}

template <typename T>
T& NewObject(lua_State* L, const char* typeName) {
    void* memory = lua_newuserdata(L, sizeof(T));
    T* object = new (memory) T();
    luaL_getmetatable(L, typeName);
    lua_setmetatable(L, -2);
    return *object;
}

lua_Integer IntegerArgument(lua_State* L, int index, const char* what) {
    if (lua_type(L, index) != LUA_TNUMBER)
        throw ScriptError(std::string("expected ") + what + " as argument " +
                          std::to_string(index) + ", got " + luaL_typename(L, index));
    return lua_tointeger(L, index);
}

// Kinds of the format characters that read or write one typed integer.
PbKind FormatKind(char c) {
    switch (c) {
        case 'i':
        case 'e':
            return PbKind::Int32;
        case 'j':
            return PbKind::SInt32;
        case 'u':
            return PbKind::UInt32;
        case 'x':
            return PbKind::Fixed32;
        case 'y':
            return PbKind::SFixed32;
        case 'I':
            return PbKind::Int64;
        case 'J':
            return PbKind::SInt64;
        case 'U':
            return PbKind::UInt64;
        case 'X':
            return PbKind::Fixed64;
        case 'Y':
            return PbKind::SFixed64;
        default:
            return PbKind::None;
    }
}

// An integer argument for a raw format (v, d, q): signed or unsigned, as it comes.
uint64_t RawInteger(lua_State* L, int index, PbKind signedKind, PbKind unsignedKind) {
    uint64_t bits = 0;
    if (PbToInteger(L, index, signedKind, bits) || PbToInteger(L, index, unsignedKind, bits))
        return bits;
    throw ScriptError("bad argument #" + std::to_string(index) + ": expected an integer, got " +
                      luaL_typename(L, index));
}

void AppendTyped(std::string& out, PbKind kind, uint64_t bits) {
    switch (kind) {
        case PbKind::SInt32:
            pbwire::AppendVarint(out, pbwire::ZigZag32(static_cast<int32_t>(bits)));
            break;
        case PbKind::SInt64:
            pbwire::AppendVarint(out, pbwire::ZigZag(static_cast<int64_t>(bits)));
            break;
        case PbKind::Fixed32:
        case PbKind::SFixed32:
            pbwire::AppendFixed32(out, static_cast<uint32_t>(bits));
            break;
        case PbKind::Fixed64:
        case PbKind::SFixed64:
            pbwire::AppendFixed64(out, bits);
            break;
        default:
            pbwire::AppendVarint(out, bits);
    }
}

[[noreturn]] void BadFormat(char c) {
    throw ScriptError(std::string("invalid format character '") + c + "'");
}

}  // namespace

PbBuffer* PbToBuffer(lua_State* L, int index) {
    return ToObject<PbBuffer>(L, index, kPbBufferType);
}

PbSlice* PbToSlice(lua_State* L, int index) {
    return ToObject<PbSlice>(L, index, kPbSliceType);
}

bool PbBytesOf(lua_State* L, int index, const char*& data, size_t& size) {
    if (lua_type(L, index) == LUA_TSTRING) {
        data = lua_tolstring(L, index, &size);
        return true;
    }
    if (PbBuffer* buffer = PbToBuffer(L, index)) {
        data = buffer->bytes.data();
        size = buffer->bytes.size();
        return true;
    }
    if (PbSlice* slice = PbToSlice(L, index)) {
        data = slice->data + slice->top().pos;
        size = slice->top().end - slice->top().pos;
        return true;
    }
    return false;
}

void PbRange(lua_State* L, int index, size_t size, size_t& first, size_t& last) {
    const auto length = static_cast<lua_Integer>(size);
    lua_Integer i = lua_isnoneornil(L, index) ? 1 : IntegerArgument(L, index, "a position");
    lua_Integer j =
        lua_isnoneornil(L, index + 1) ? -1 : IntegerArgument(L, index + 1, "a position");
    if (i < 0)
        i = length + i + 1;
    if (j < 0)
        j = length + j + 1;
    if (i < 1)
        i = 1;
    if (j > length)
        j = length;
    first = static_cast<size_t>(i - 1);
    last = j >= i ? static_cast<size_t>(j) : first;
}

void PbPackValues(lua_State* L, const char* format, int first, std::string& out) {
    int arg = first;
    std::vector<size_t> open;
    for (const char* f = format; *f; ++f) {
        const char c = *f;
        if (c == ' ')
            continue;
        if (c == '(') {
            open.push_back(pbwire::BeginLength(out));
            continue;
        }
        if (c == ')') {
            if (open.empty())
                throw ScriptError("unbalanced ')' in the format");
            pbwire::EndLength(out, open.back());
            open.pop_back();
            continue;
        }
        if (lua_isnone(L, arg))
            throw ScriptError("bad argument #" + std::to_string(arg) + ": value expected for '" +
                              std::string(1, c) + "'");
        switch (c) {
            case '#': {
                const lua_Integer offset = IntegerArgument(L, arg, "an offset");
                if (offset < 1 || static_cast<size_t>(offset) > out.size() + 1)
                    throw ScriptError("offset " + std::to_string(offset) +
                                      " is outside the buffer");
                const size_t at = static_cast<size_t>(offset - 1);
                char length[10];
                const int size = pbwire::PutVarint(length, out.size() - at);
                out.insert(at, length, static_cast<size_t>(size));
                break;
            }
            case 'v':
                pbwire::AppendVarint(out, RawInteger(L, arg, PbKind::Int64, PbKind::UInt64));
                break;
            case 'd':
                pbwire::AppendFixed32(out, static_cast<uint32_t>(RawInteger(
                                               L, arg, PbKind::SFixed32, PbKind::Fixed32)));
                break;
            case 'q':
                pbwire::AppendFixed64(out, RawInteger(L, arg, PbKind::SFixed64, PbKind::Fixed64));
                break;
            case 's':
            case 'c': {
                const char* data = nullptr;
                size_t size = 0;
                if (!PbBytesOf(L, arg, data, size))
                    throw ScriptError("bad argument #" + std::to_string(arg) +
                                      ": expected a string, got " + luaL_typename(L, arg));
                if (c == 's')
                    pbwire::AppendVarint(out, size);
                out.append(data, size);
                break;
            }
            case 'b':
                out.push_back(lua_toboolean(L, arg) ? '\1' : '\0');
                break;
            case 'f':
            case 'F': {
                if (!lua_isnumber(L, arg))
                    throw ScriptError("bad argument #" + std::to_string(arg) +
                                      ": expected a number, got " + luaL_typename(L, arg));
                const double number = lua_tonumber(L, arg);
                if (c == 'f')
                    pbwire::AppendFixed32(out, pbwire::FloatBits(static_cast<float>(number)));
                else
                    pbwire::AppendFixed64(out, pbwire::DoubleBits(number));
                break;
            }
            default: {
                const PbKind kind = FormatKind(c);
                if (kind == PbKind::None)
                    BadFormat(c);
                uint64_t bits = 0;
                if (!PbToInteger(L, arg, kind, bits))
                    throw ScriptError("bad argument #" + std::to_string(arg) +
                                      ": expected an integer in range of " + PbScalarName(kind));
                AppendTyped(out, kind, bits);
            }
        }
        ++arg;
    }
    if (!open.empty())
        throw ScriptError("unclosed '(' in the format");
}

int PbUnpackValues(lua_State* L, const PbOptions& options, const char* format, int first,
                   const char* data, size_t begin, size_t& pos, size_t end) {
    int arg = first;
    int pushed = 0;
    pbwire::Reader reader{data + pos, data + end};
    const auto fail = [&](const char* what) {
        throw ScriptError(std::string("invalid bytes at offset ") +
                          std::to_string(reader.pos - data - begin + 1) + ": " + what);
    };
    for (const char* f = format; *f; ++f) {
        const char c = *f;
        if (c == ' ')
            continue;
        if (!lua_checkstack(L, 4))
            throw ScriptError("too many values to unpack");
        if (c == '@') {
            lua_pushnumber(L, static_cast<double>(reader.pos - data - begin + 1));
            ++pushed;
            continue;
        }
        if (c == '*' || c == '+') {
            const lua_Integer n = IntegerArgument(L, arg++, "a position");
            const auto current = static_cast<lua_Integer>(reader.pos - data);
            lua_Integer target = c == '*' ? static_cast<lua_Integer>(begin) + n - 1 : current + n;
            if (target < static_cast<lua_Integer>(begin))
                target = static_cast<lua_Integer>(begin);
            if (target > static_cast<lua_Integer>(end))
                target = static_cast<lua_Integer>(end);
            reader.pos = data + target;
            continue;
        }
        if (reader.done())
            break;
        uint64_t bits = 0;
        uint32_t bits32 = 0;
        switch (c) {
            case 'v':
                if (!reader.ReadVarint(bits))
                    fail("a varint cut short or too long");
                PbPushInteger(L, options, PbKind::Int64, bits);
                break;
            case 'd':
                if (!reader.ReadFixed32(bits32))
                    fail("a fixed32 cut short");
                lua_pushnumber(L, bits32);
                break;
            case 'q':
                if (!reader.ReadFixed64(bits))
                    fail("a fixed64 cut short");
                PbPushInteger(L, options, PbKind::SFixed64, bits);
                break;
            case 's': {
                const char* bytes = nullptr;
                size_t size = 0;
                if (!reader.ReadBytes(bytes, size))
                    fail("a length past the end");
                lua_pushlstring(L, bytes, size);
                break;
            }
            case 'c': {
                const lua_Integer count = IntegerArgument(L, arg++, "a byte count");
                if (count < 0 || static_cast<size_t>(count) > reader.left())
                    fail("fewer bytes left than asked for");
                lua_pushlstring(L, reader.pos, static_cast<size_t>(count));
                reader.pos += count;
                break;
            }
            case 'b':
                if (!reader.ReadVarint(bits))
                    fail("a varint cut short or too long");
                lua_pushboolean(L, bits != 0);
                break;
            case 'f':
                if (!reader.ReadFixed32(bits32))
                    fail("a fixed32 cut short");
                lua_pushnumber(L, pbwire::BitsFloat(bits32));
                break;
            case 'F':
                if (!reader.ReadFixed64(bits))
                    fail("a fixed64 cut short");
                lua_pushnumber(L, pbwire::BitsDouble(bits));
                break;
            default: {
                const PbKind kind = FormatKind(c);
                if (kind == PbKind::None)
                    BadFormat(c);
                bool ok = false;
                if (kind == PbKind::Fixed32 || kind == PbKind::SFixed32) {
                    ok = reader.ReadFixed32(bits32);
                    bits = kind == PbKind::SFixed32 ? static_cast<uint64_t>(static_cast<int64_t>(
                                                          static_cast<int32_t>(bits32)))
                                                    : bits32;
                } else if (kind == PbKind::Fixed64 || kind == PbKind::SFixed64) {
                    ok = reader.ReadFixed64(bits);
                } else {
                    ok = reader.ReadVarint(bits);
                    if (kind == PbKind::SInt32)
                        bits = static_cast<uint64_t>(
                            static_cast<int64_t>(pbwire::UnZigZag32(static_cast<uint32_t>(bits))));
                    else if (kind == PbKind::SInt64)
                        bits = static_cast<uint64_t>(pbwire::UnZigZag(bits));
                }
                if (!ok)
                    fail("a value cut short");
                PbPushInteger(L, options, kind, bits);
            }
        }
        ++pushed;
    }
    pos = static_cast<size_t>(reader.pos - data);
    return pushed;
}

// --- pb.buffer ------------------------------------------------------------------------

namespace {

PbBuffer& Buffer(lua_State* L) {
    return CheckObject<PbBuffer>(L, 1, kPbBufferType);
}

void AppendArguments(lua_State* L, int first, std::string& out) {
    for (int i = first; i <= lua_gettop(L); ++i) {
        const char* data = nullptr;
        size_t size = 0;
        if (!PbBytesOf(L, i, data, size))
            throw ScriptError("expected strings, buffers or slices, got " +
                              std::string(luaL_typename(L, i)) + " as argument " +
                              std::to_string(i));
        out.append(data, size);
    }
}

std::string Hex(const char* data, size_t size) {
    std::string hex;
    hex.reserve(size * 3);
    for (size_t i = 0; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(data[i]);
        if (i)
            hex.push_back(' ');
        hex.push_back("0123456789ABCDEF"[byte >> 4]);
        hex.push_back("0123456789ABCDEF"[byte & 15]);
    }
    return hex;
}

int PushRange(lua_State* L, const char* data, size_t size, int index, bool hex) {
    size_t first = 0;
    size_t last = 0;
    PbRange(L, index, size, first, last);
    if (hex) {
        const std::string text = Hex(data + first, last - first);
        lua_pushlstring(L, text.data(), text.size());
    } else {
        lua_pushlstring(L, data + first, last - first);
    }
    return 1;
}

int BufferNew(lua_State* L) {
    const int top = lua_gettop(L);
    PbBuffer& buffer = NewObject<PbBuffer>(L, kPbBufferType);
    lua_insert(L, 1);
    // The arguments shifted by one.
    for (int i = 2; i <= top + 1; ++i) {
        const char* data = nullptr;
        size_t size = 0;
        if (!PbBytesOf(L, i, data, size))
            throw ScriptError("expected strings, buffers or slices, got " +
                              std::string(luaL_typename(L, i)));
        buffer.bytes.append(data, size);
    }
    lua_settop(L, 1);
    return 1;
}

int BufferReset(lua_State* L) {
    PbBuffer& buffer = Buffer(L);
    std::string bytes;
    AppendArguments(L, 2, bytes);
    buffer.bytes = std::move(bytes);
    lua_settop(L, 1);
    return 1;
}

int BufferDelete(lua_State* L) {
    Buffer(L).bytes = std::string();
    return 0;
}

int BufferLen(lua_State* L) {
    lua_pushnumber(L, static_cast<double>(Buffer(L).bytes.size()));
    return 1;
}

int BufferToHex(lua_State* L) {
    const PbBuffer& buffer = Buffer(L);
    return PushRange(L, buffer.bytes.data(), buffer.bytes.size(), 2, true);
}

int BufferResult(lua_State* L) {
    const PbBuffer& buffer = Buffer(L);
    return PushRange(L, buffer.bytes.data(), buffer.bytes.size(), 2, false);
}

int BufferPack(lua_State* L) {
    PbBuffer& buffer = Buffer(L);
    const char* format = luaL_checkstring(L, 2);
    std::string bytes = buffer.bytes;
    PbPackValues(L, format, 3, bytes);
    buffer.bytes = std::move(bytes);
    lua_settop(L, 1);
    return 1;
}

int BufferToString(lua_State* L) {
    lua_pushfstring(L, "pb.Buffer: %p", lua_touserdata(L, 1));
    return 1;
}

// --- pb.slice -------------------------------------------------------------------------

PbSlice& Slice(lua_State* L) {
    return CheckObject<PbSlice>(L, 1, kPbSliceType);
}

// Points the slice at the bytes of the argument at `index` (positions from index + 1).
void Reset(lua_State* L, PbSlice& slice, int self, int index) {
    const char* data = "";
    size_t size = 0;
    if (!lua_isnoneornil(L, index) && !PbBytesOf(L, index, data, size))
        throw ScriptError("expected a string, buffer or slice, got " +
                          std::string(luaL_typename(L, index)));
    size_t first = 0;
    size_t last = 0;
    PbRange(L, index + 1, size, first, last);
    lua_createtable(L, 1, 0);
    lua_pushlstring(L, data, size);  // a copy the slice owns: a buffer may change
    data = lua_tostring(L, -1);
    lua_rawseti(L, -2, 1);
    lua_setfenv(L, self);
    slice.data = data;
    slice.views.assign(1, PbSlice::View{first, first, last});
}

int SliceNew(lua_State* L) {
    PbSlice& slice = NewObject<PbSlice>(L, kPbSliceType);
    lua_insert(L, 1);  // the arguments move up by one
    Reset(L, slice, 1, 2);
    lua_settop(L, 1);
    return 1;
}

int SliceReset(lua_State* L) {
    Reset(L, Slice(L), 1, 2);
    lua_settop(L, 1);
    return 1;
}

int SliceDelete(lua_State* L) {
    PbSlice& slice = Slice(L);
    lua_newtable(L);
    lua_setfenv(L, 1);
    slice.data = "";
    slice.views.assign(1, PbSlice::View{0, 0, 0});
    return 0;
}

int SliceLen(lua_State* L) {
    const PbSlice::View& view = Slice(L).top();
    lua_pushnumber(L, static_cast<double>(view.end - view.pos));
    return 1;
}

int SliceLevel(lua_State* L) {
    PbSlice& slice = Slice(L);
    if (lua_isnoneornil(L, 2)) {
        lua_pushnumber(L, static_cast<double>(slice.views.size()));
        return 1;
    }
    lua_Integer level = IntegerArgument(L, 2, "a level");
    if (level < 0)
        level += static_cast<lua_Integer>(slice.views.size()) + 1;
    if (level < 1 || static_cast<size_t>(level) > slice.views.size())
        return 0;
    const PbSlice::View& view = slice.views[static_cast<size_t>(level - 1)];
    lua_pushnumber(L, static_cast<double>(view.pos + 1));
    lua_pushnumber(L, static_cast<double>(view.begin + 1));
    lua_pushnumber(L, static_cast<double>(view.end));
    return 3;
}

int SliceEnter(lua_State* L) {
    PbSlice& slice = Slice(L);
    PbSlice::View& view = slice.top();
    if (lua_isnoneornil(L, 2)) {
        pbwire::Reader reader{slice.data + view.pos, slice.data + view.end};
        const char* bytes = nullptr;
        size_t size = 0;
        if (!reader.ReadBytes(bytes, size))
            throw ScriptError("no length-delimited value at offset " +
                              std::to_string(view.pos - view.begin + 1));
        view.pos = static_cast<size_t>(reader.pos - slice.data);
        const auto begin = static_cast<size_t>(bytes - slice.data);
        slice.views.push_back({begin, begin, begin + size});
    } else {
        size_t first = 0;
        size_t last = 0;
        PbRange(L, 2, view.end - view.begin, first, last);
        const size_t begin = view.begin + first;
        slice.views.push_back({begin, begin, view.begin + last});
    }
    lua_settop(L, 1);
    return 1;
}

int SliceLeave(lua_State* L) {
    PbSlice& slice = Slice(L);
    const lua_Integer count = lua_isnoneornil(L, 2) ? 1 : IntegerArgument(L, 2, "a count");
    for (lua_Integer i = 0; i < count && slice.views.size() > 1; ++i)
        slice.views.pop_back();
    lua_settop(L, 1);
    lua_pushnumber(L, static_cast<double>(slice.views.size()));
    return 2;
}

int SliceUnpack(lua_State* L) {
    PbSlice& slice = Slice(L);
    const char* format = luaL_checkstring(L, 2);
    PbSlice::View& view = slice.top();
    size_t pos = view.pos;
    const int count =
        PbUnpackValues(L, PbCurrent(L).options(), format, 3, slice.data, view.begin, pos, view.end);
    slice.top().pos = pos;
    return count;
}

int SliceToHex(lua_State* L) {
    PbSlice& slice = Slice(L);
    const PbSlice::View& view = slice.top();
    return PushRange(L, slice.data + view.begin, view.end - view.begin, 2, true);
}

int SliceResult(lua_State* L) {
    PbSlice& slice = Slice(L);
    const PbSlice::View& view = slice.top();
    return PushRange(L, slice.data + view.begin, view.end - view.begin, 2, false);
}

int SliceToString(lua_State* L) {
    lua_pushfstring(L, "pb.Slice: %p", lua_touserdata(L, 1));
    return 1;
}

// Makes the metatable (methods as __index) and the module table with the same functions.
void OpenObject(lua_State* L, int holder, const char* typeName, const luaL_Reg* methods,
                lua_CFunction collect, lua_CFunction len, lua_CFunction toString) {
    holder = holder > 0 ? holder : lua_gettop(L) + holder + 1;
    lua_newtable(L);
    for (const luaL_Reg* method = methods; method->name; ++method) {
        lua_pushvalue(L, holder);
        lua_pushcclosure(L, method->func, 1);
        lua_setfield(L, -2, method->name);
    }
    luaL_newmetatable(L, typeName);
    lua_pushvalue(L, -2);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, collect);
    lua_setfield(L, -2, "__gc");
    lua_pushvalue(L, holder);
    lua_pushcclosure(L, len, 1);
    lua_setfield(L, -2, "__len");
    lua_pushcfunction(L, toString);
    lua_setfield(L, -2, "__tostring");
    lua_pop(L, 1);
}

}  // namespace

PbSlice& PbPushSlice(lua_State* L, const char* data, size_t size, int anchor) {
    anchor = anchor > 0 ? anchor : (anchor == 0 ? 0 : lua_gettop(L) + anchor + 1);
    PbSlice& slice = NewObject<PbSlice>(L, kPbSliceType);
    lua_createtable(L, 1, 0);
    if (anchor) {
        lua_pushvalue(L, anchor);
        lua_rawseti(L, -2, 1);
    }
    lua_setfenv(L, -2);
    slice.data = data;
    slice.views.assign(1, PbSlice::View{0, 0, size});
    return slice;
}

void PbOpenBuffer(lua_State* L, int holder) {
    static const luaL_Reg methods[] = {
        {"new", PbGuarded<BufferNew>},       {"reset", PbGuarded<BufferReset>},
        {"delete", PbGuarded<BufferDelete>}, {"len", PbGuarded<BufferLen>},
        {"tohex", PbGuarded<BufferToHex>},   {"result", PbGuarded<BufferResult>},
        {"pack", PbGuarded<BufferPack>},     {nullptr, nullptr}};
    OpenObject(L, holder, kPbBufferType, methods, Collect<PbBuffer>, PbGuarded<BufferLen>,
               BufferToString);
}

void PbOpenSlice(lua_State* L, int holder) {
    static const luaL_Reg methods[] = {{"new", PbGuarded<SliceNew>},
                                       {"reset", PbGuarded<SliceReset>},
                                       {"delete", PbGuarded<SliceDelete>},
                                       {"len", PbGuarded<SliceLen>},
                                       {"level", PbGuarded<SliceLevel>},
                                       {"enter", PbGuarded<SliceEnter>},
                                       {"leave", PbGuarded<SliceLeave>},
                                       {"unpack", PbGuarded<SliceUnpack>},
                                       {"tohex", PbGuarded<SliceToHex>},
                                       {"result", PbGuarded<SliceResult>},
                                       {nullptr, nullptr}};
    OpenObject(L, holder, kPbSliceType, methods, Collect<PbSlice>, PbGuarded<SliceLen>,
               SliceToString);
}

}  // namespace script
