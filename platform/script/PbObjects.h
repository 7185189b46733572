#pragma once
// The low-level objects of the pb module: the buffer (bytes being written), the slice (a
// view into bytes being read, with nested views for length-delimited values) and the
// format strings of pb.pack / pb.unpack that both use.
//
// Format characters: v varint, d fixed32, q fixed64, s length-delimited bytes, c raw bytes
// (unpack takes their count as the next argument), b bool, f float, F double, i int32,
// j sint32, u uint32, x fixed32, y sfixed32, I int64, J sint64, U uint64, X fixed64,
// Y sfixed64, e enum number; pack also takes ( ... ) for a nested length-delimited value
// and # (prefix the bytes after the offset given as the next argument with their
// length); unpack also takes @ (push the position), * (move to the position given as the
// next argument) and + (move by it). Spaces are ignored.

#include <lua.hpp>

#include <exception>
#include <string>
#include <vector>

#include "platform/script/PbState.h"

namespace script {

struct PbBuffer {
    std::string bytes;
};

struct PbSlice {
    struct View {
        size_t begin;
        size_t pos;
        size_t end;
    };
    const char* data = nullptr;  // the whole source; anchored by the userdata's environment
    std::vector<View> views;     // the innermost last; never empty
    View& top() { return views.back(); }
};

// Runs a module function's body; a C++ exception becomes a script error, raised only after
// every C++ object of the call is gone.
template <int (*Body)(lua_State*)>
int PbGuarded(lua_State* L) {
    {
        try {
            return Body(L);
        } catch (const std::exception& error) {
            lua_pushstring(L, error.what());
        }
    }
    return lua_error(L);
}

// The current pb state of the module whose function runs (its first upvalue).
PbState& PbCurrent(lua_State* L);

constexpr const char* kPbBufferType = "pb.Buffer";
constexpr const char* kPbSliceType = "pb.Slice";

// The objects at a stack index, or nullptr.
PbBuffer* PbToBuffer(lua_State* L, int index);
PbSlice* PbToSlice(lua_State* L, int index);

// Pushes a new slice over `size` bytes at `data`; `anchor` (a stack index, 0 for none) is
// the value that owns the bytes.
PbSlice& PbPushSlice(lua_State* L, const char* data, size_t size, int anchor);

// Bytes a call reads: a string, a buffer's bytes or what is left of a slice's view. False
// when the value is none of these.
bool PbBytesOf(lua_State* L, int index, const char*& data, size_t& size);

// Appends the arguments from `first` on, as `format` says. Throws ScriptError.
void PbPackValues(lua_State* L, const char* format, int first, std::string& out);
// Reads values as `format` says from [pos, end) of `data` (positions are offsets of the
// view starting at `begin`); pushes them and returns their count. At the end of the
// bytes reading stops and fewer values come back; malformed bytes throw ScriptError.
int PbUnpackValues(lua_State* L, const PbOptions& options, const char* format, int first,
                   const char* data, size_t begin, size_t& pos, size_t end);

// Pushes the pb.buffer and pb.slice module tables (registering the objects' metatables);
// `holder` is the stack index of the module's state holder, every function's upvalue.
void PbOpenBuffer(lua_State* L, int holder);
void PbOpenSlice(lua_State* L, int holder);
// Positions as string.sub takes them (1-based, negative from the end) over `size` bytes,
// clamped: the half-open range [first, last).
void PbRange(lua_State* L, int index, size_t size, size_t& first, size_t& last);

}  // namespace script
