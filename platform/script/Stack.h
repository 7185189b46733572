#pragma once
// Conversions between C++ values and Lua values: Stack<T>::Push, Get and Is.
//
//   bool            boolean (nil reads as false)
//   numbers, enums  number
//   std::string     string (nil reads as ""); const char* and string_view push only
//   byte arrays     std::vector<uint8_t> as a Lua string
//   std::vector<T>  1-based sequence
//   std::optional   nil when absent
//   LuaRef, LuaTable, LuaFunction, LuaValue   as themselves (nil = empty)
//   engine vectors and quaternions   value-type tables (ValueTypes.h)
//   bound classes   T* is a borrowed object (nil = nullptr); T by value is copied into
//                   a Lua-owned object (ObjectBox.h)
// Integers and enumerations refuse NaN and numbers outside their range (a bound call
// then matches no overload); fractions are truncated toward zero.
// Is() tells whether the value at an index has the exact Lua type; Get() throws
// ScriptError when the value does not convert. Bound calls use TryGet() where a type has
// one (a faster check-and-convert; see Arg in Invoke.h), else Is() then Get().

#include <lua.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/script/LuaRef.h"
#include "platform/script/ObjectBox.h"

namespace script {

// Bound classes: any class type without a conversion of its own.
template <class T, class Enable>
struct Stack {
    static_assert(std::is_class_v<T>, "no Lua conversion for this type");
    static constexpr bool kObject = true;
    static void Push(lua_State* L, const T& value) { detail::PushOwnedCopy<T>(L, value); }
    static T& Get(lua_State* L, int index) {
        T* object = detail::ToObject<T>(L, index);
        if (!object)
            throw ScriptError(std::string("expected an object of type ") + detail::BoundName<T>(L) +
                              ", got nil");
        return *object;
    }
    static bool Is(lua_State* L, int index) { return detail::IsObject<T>(L, index, false); }
};

template <class T>
struct Stack<T*, std::enable_if_t<std::is_class_v<T>>> {
    static void Push(lua_State* L, T* value) { detail::PushBorrowed<T>(L, value); }
    static T* Get(lua_State* L, int index) { return detail::ToObject<T>(L, index); }
    static bool Is(lua_State* L, int index) { return detail::IsObject<T>(L, index, true); }
};

template <>
struct Stack<bool> {
    static void Push(lua_State* L, bool value) { lua_pushboolean(L, value); }
    static bool Get(lua_State* L, int index) { return lua_toboolean(L, index) != 0; }
    static bool Is(lua_State* L, int index) {
        const int type = lua_type(L, index);
        return type == LUA_TBOOLEAN || type == LUA_TNIL;
    }
};

namespace detail {

// A Lua number as T. Integers and enumerations take the number truncated toward zero and
// refuse NaN and numbers outside their range (false); floating types take it as it is.
template <class T>
bool NumberTo(lua_Number number, T& out) {
    if constexpr (std::is_enum_v<T>) {
        std::underlying_type_t<T> value{};
        if (!NumberTo(number, value))
            return false;
        out = static_cast<T>(value);
        return true;
    } else if constexpr (std::is_floating_point_v<T>) {
        out = static_cast<T>(number);
        return true;
    } else {
        // The bounds are powers of two, exact as doubles: [min, max + 1).
        constexpr int kBits = std::numeric_limits<T>::digits;
        const lua_Number upper = std::ldexp(1.0, kBits);
        const lua_Number lower = std::is_signed_v<T> ? -upper : 0.0;
        const lua_Number whole = std::trunc(number);  // NaN stays NaN and fails both tests
        if (!(whole >= lower && whole < upper))
            return false;
        out = static_cast<T>(whole);
        return true;
    }
}

}  // namespace detail

template <class T>
struct Stack<T, std::enable_if_t<(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) ||
                                 std::is_enum_v<T>>> {
    static void Push(lua_State* L, T value) { lua_pushnumber(L, static_cast<lua_Number>(value)); }
    static T Get(lua_State* L, int index) {
        if (lua_type(L, index) != LUA_TNUMBER)
            throw ScriptError(std::string("number expected, got ") +
                              lua_typename(L, lua_type(L, index)));
        T value{};
        if (!detail::NumberTo(lua_tonumber(L, index), value))
            throw ScriptError("number out of range for an integer: " +
                              std::to_string(lua_tonumber(L, index)));
        return value;
    }
    static bool Is(lua_State* L, int index) { return lua_type(L, index) == LUA_TNUMBER; }
    static bool TryGet(lua_State* L, int index, T& out, bool strict) {
        if (strict && lua_type(L, index) != LUA_TNUMBER)
            return false;
        int isNumber = 0;
        const lua_Number number = lua_tonumberx(L, index, &isNumber);
        return isNumber && detail::NumberTo(number, out);
    }
};

template <>
struct Stack<std::string> {
    static void Push(lua_State* L, const std::string& value) {
        lua_pushlstring(L, value.data(), value.size());
    }
    static std::string Get(lua_State* L, int index) {
        const int type = lua_type(L, index);
        if (type == LUA_TNIL)
            return {};
        if (type != LUA_TSTRING && type != LUA_TNUMBER)
            throw ScriptError(std::string("string expected, got ") + lua_typename(L, type));
        std::size_t length = 0;
        const char* text = lua_tolstring(L, index, &length);
        return std::string(text, length);
    }
    static bool Is(lua_State* L, int index) {
        const int type = lua_type(L, index);
        return type == LUA_TSTRING || type == LUA_TNIL;
    }
    static bool TryGet(lua_State* L, int index, std::string& out, bool strict) {
        const int type = lua_type(L, index);
        if (type == LUA_TNIL) {
            out.clear();
            return true;
        }
        if (type != LUA_TSTRING && (strict || type != LUA_TNUMBER))
            return false;
        std::size_t length = 0;
        const char* text = lua_tolstring(L, index, &length);
        out.assign(text, length);
        return true;
    }
};

template <>
struct Stack<std::string_view> {
    static void Push(lua_State* L, std::string_view value) {
        lua_pushlstring(L, value.data(), value.size());
    }
};

template <>
struct Stack<const char*> {
    static void Push(lua_State* L, const char* value) { lua_pushstring(L, value); }
};
template <std::size_t N>
struct Stack<char[N]> {
    static void Push(lua_State* L, const char (&value)[N]) { lua_pushstring(L, value); }
};

// Byte arrays travel as Lua strings.
template <>
struct Stack<std::vector<std::uint8_t>> {
    static void Push(lua_State* L, const std::vector<std::uint8_t>& bytes) {
        lua_pushlstring(L, reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    static std::vector<std::uint8_t> Get(lua_State* L, int index) {
        const std::string text = Stack<std::string>::Get(L, index);
        return std::vector<std::uint8_t>(text.begin(), text.end());
    }
    static bool Is(lua_State* L, int index) { return Stack<std::string>::Is(L, index); }
};

// Other arrays and lists are 1-based sequences.
template <class T>
struct Stack<std::vector<T>, std::enable_if_t<!std::is_same_v<T, std::uint8_t>>> {
    static void Push(lua_State* L, const std::vector<T>& items) {
        lua_createtable(L, static_cast<int>(items.size()), 0);
        for (std::size_t i = 0; i < items.size(); ++i) {
            Stack<T>::Push(L, items[i]);
            lua_rawseti(L, -2, static_cast<int>(i + 1));
        }
    }
    static std::vector<T> Get(lua_State* L, int index) {
        if (lua_isnil(L, index))
            return {};
        if (!lua_istable(L, index))
            throw ScriptError(std::string("table expected, got ") + luaL_typename(L, index));
        const int absolute = index > 0 ? index : lua_gettop(L) + index + 1;
        const int count = static_cast<int>(lua_objlen(L, absolute));
        std::vector<T> items;
        items.reserve(count);
        for (int i = 1; i <= count; ++i) {
            lua_rawgeti(L, absolute, i);
            items.push_back(Stack<T>::Get(L, -1));
            lua_pop(L, 1);
        }
        return items;
    }
    static bool Is(lua_State* L, int index) { return lua_istable(L, index) || lua_isnil(L, index); }
};

// A map by name is a table of its entries (results only).
template <class T>
struct Stack<std::map<std::string, T>> {
    static constexpr const char* kLuaType = "table";
    static void Push(lua_State* L, const std::map<std::string, T>& entries) {
        lua_createtable(L, 0, static_cast<int>(entries.size()));
        for (const auto& [name, value] : entries) {
            lua_pushlstring(L, name.data(), name.size());
            Stack<T>::Push(L, value);
            lua_rawset(L, -3);
        }
    }
};

template <class T>
struct Stack<std::optional<T>> {
    static void Push(lua_State* L, const std::optional<T>& value) {
        if (value)
            Stack<T>::Push(L, *value);
        else
            lua_pushnil(L);
    }
    static std::optional<T> Get(lua_State* L, int index) {
        if (lua_isnoneornil(L, index))
            return std::nullopt;
        return Stack<T>::Get(L, index);
    }
    static bool Is(lua_State* L, int index) {
        return lua_isnoneornil(L, index) || Stack<T>::Is(L, index);
    }
};

// Handles. nil converts to an empty handle; a value of another type is refused.
template <class H>
struct Stack<H, std::enable_if_t<std::is_base_of_v<LuaRef, H>>> {
    static void Push(lua_State* L, const H& handle) { handle.Push(L); }
    static H Get(lua_State* L, int index) {
        if (!Is(L, index))
            throw ScriptError(std::string("unexpected ") + luaL_typename(L, index));
        return H(L, index);
    }
    static bool Is(lua_State* L, int index) {
        const int type = lua_type(L, index);
        if (type == LUA_TNIL || type == LUA_TNONE)
            return true;
        if constexpr (std::is_same_v<H, LuaTable>)
            return type == LUA_TTABLE;
        else if constexpr (std::is_same_v<H, LuaFunction>)
            return type == LUA_TFUNCTION;
        else
            return true;
    }
};

// Any Lua value, for calls whose argument types are known only at run time.
class LuaValue {
  public:
    using Storage = std::variant<std::monostate, bool, double, std::string, LuaRef>;

    LuaValue() = default;
    LuaValue(bool value) : storage_(value) {}                      // NOLINT: implicit by design
    LuaValue(double value) : storage_(value) {}                    // NOLINT
    LuaValue(int value) : storage_(static_cast<double>(value)) {}  // NOLINT
    LuaValue(std::string value) : storage_(std::move(value)) {}    // NOLINT
    LuaValue(const char* value) : storage_(std::string(value)) {}  // NOLINT
    LuaValue(LuaRef value) : storage_(std::move(value)) {}         // NOLINT

    static LuaValue FromStack(lua_State* L, int index);
    void Push(lua_State* L) const;

    bool isNil() const;
    // LUA_TNIL, LUA_TBOOLEAN, LUA_TNUMBER, LUA_TSTRING or the referenced value's type.
    int type() const;
    const Storage& storage() const { return storage_; }
    bool asBool() const;                  // false unless a true boolean
    double asNumber() const;              // 0 unless a number
    const std::string& asString() const;  // "" unless a string
    LuaTable asTable() const;             // empty unless a table
    LuaFunction asFunction() const;       // empty unless a function

    friend bool operator==(const LuaValue& a, const LuaValue& b) {
        return a.storage_ == b.storage_;
    }

  private:
    Storage storage_;
};

template <>
struct Stack<LuaValue> {
    static void Push(lua_State* L, const LuaValue& value) { value.Push(L); }
    static LuaValue Get(lua_State* L, int index) { return LuaValue::FromStack(L, index); }
    static bool Is(lua_State*, int) { return true; }
};

// Any C++ value Lua can take, as a LuaValue (e.g. a bound object for CallFunction).
template <class T>
LuaValue ToLuaValue(lua_State* L, const T& value) {
    detail::StackGuard guard(L);
    Stack<T>::Push(L, value);
    return LuaValue::FromStack(L, -1);
}

// A LuaValue converted to a C++ type (throws ScriptError when it does not convert).
template <class T>
T FromLuaValue(lua_State* L, const LuaValue& value) {
    detail::StackGuard guard(L);
    value.Push(L);
    return Stack<T>::Get(L, -1);
}

}  // namespace script

#include "platform/script/ValueTypes.h"
