#include "platform/script/ValueText.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace script {
namespace {

std::string ToStringOf(lua_State* L, int index) {
    lua_getglobal(L, "tostring");
    lua_pushvalue(L, index);
    lua_call(L, 1, 1);
    std::size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    std::string result = text ? std::string(text, length) : std::string("?");
    lua_pop(L, 1);
    return result;
}

bool IsIdentifier(std::string_view text) {
    if (text.empty() || std::isdigit(static_cast<unsigned char>(text.front())))
        return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    });
}

void AppendValue(lua_State* L, int index, int depth, bool quoteStrings, std::string& out);

std::string ToStringOfNumber(double number) {
    char text[32];
    std::snprintf(text, sizeof text, "%.14g", number);
    return text;
}

// Keys in a stable order: numbers by value, then strings, then anything else as text.
struct Key {
    int rank;
    double number;
    std::string text;
    int ref;
};

void AppendTable(lua_State* L, int index, int depth, std::string& out) {
    if (depth >= kTextDepth) {
        out += "{...}";
        return;
    }
    const int length = static_cast<int>(lua_objlen(L, index));
    std::vector<Key> keys;
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
        lua_pop(L, 1);
        const int type = lua_type(L, -1);
        if (type == LUA_TNUMBER) {
            const double number = lua_tonumber(L, -1);
            if (number >= 1 && number <= length && number == static_cast<int>(number))
                continue;  // the sequence part, shown first in order
            keys.push_back({0, number, {}, LUA_NOREF});
        } else if (type == LUA_TSTRING) {
            keys.push_back({1, 0, lua_tostring(L, -1), LUA_NOREF});
        } else {
            keys.push_back({2, 0, ToStringOf(L, lua_gettop(L)), LUA_NOREF});
        }
        lua_pushvalue(L, -1);
        keys.back().ref = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        return std::tie(a.rank, a.number, a.text) < std::tie(b.rank, b.number, b.text);
    });
    out += '{';
    int shown = 0;
    const int total = length + static_cast<int>(keys.size());
    for (int i = 1; i <= length && shown < kTextMembers; ++i, ++shown) {
        if (shown > 0)
            out += ", ";
        lua_rawgeti(L, index, i);
        AppendValue(L, lua_gettop(L), depth + 1, true, out);
        lua_pop(L, 1);
    }
    for (const Key& key : keys) {
        if (shown < kTextMembers) {
            if (shown++ > 0)
                out += ", ";
            if (key.rank == 1 && IsIdentifier(key.text))
                out += key.text;
            else if (key.rank == 1)
                out += "[\"" + key.text + "\"]";
            else
                out += "[" + (key.rank == 0 ? ToStringOfNumber(key.number) : key.text) + "]";
            out += " = ";
            lua_rawgeti(L, LUA_REGISTRYINDEX, key.ref);
            lua_gettable(L, index);
            AppendValue(L, lua_gettop(L), depth + 1, true, out);
            lua_pop(L, 1);
        }
        luaL_unref(L, LUA_REGISTRYINDEX, key.ref);
    }
    if (shown < total)
        out += shown > 0 ? ", ..." : "...";
    out += '}';
}

void AppendValue(lua_State* L, int index, int depth, bool quoteStrings, std::string& out) {
    const int type = lua_type(L, index);
    if (type == LUA_TSTRING && quoteStrings) {
        std::size_t length = 0;
        const char* text = lua_tolstring(L, index, &length);
        out.append("\"").append(text, length).append("\"");
    } else if (type == LUA_TTABLE && !luaL_getmetafield(L, index, "__tostring")) {
        AppendTable(L, index, depth, out);
    } else {
        if (type == LUA_TTABLE)
            lua_pop(L, 1);  // the __tostring field
        out += ToStringOf(L, index);
    }
}

}  // namespace

std::string ValueText(lua_State* L, int index) {
    const int absolute = index > 0 ? index : lua_gettop(L) + index + 1;
    std::string out;
    AppendValue(L, absolute, 0, false, out);
    return out;
}

}  // namespace script
