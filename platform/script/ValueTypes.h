#pragma once
// The engine's vectors and quaternions cross into Lua as value-type tables
// ({x=, y=, z=} with the Vector3 metatable of the base scripts) and come back from any
// table with numeric components. Before the base scripts have run the tables have no
// metatable.

#include <lua.hpp>

#include <string>

#include "platform/engine/Math.h"
#include "platform/script/Errors.h"
#include "platform/script/Stack.h"

namespace script {

enum class ValueKind { Vector2, Vector3, Vector4, Quaternion };

namespace detail {
// Pushes a new table of `count` components (x, y, z, w) with the kind's metatable.
void PushValueTable(lua_State* L, ValueKind kind, const float* components, int count);
// Reads `count` components named x, y, z, w from the table at index (missing ones are 0).
void ReadValueTable(lua_State* L, int index, float* components, int count);
bool IsValueTable(lua_State* L, int index);
// Remembers the globals Vector2, Vector3, Vector4 and Quaternion as the metatables of
// pushed values (LuaState::Start calls it after the base scripts).
void CacheValueMetatables(lua_State* L);
}  // namespace detail

namespace detail {
inline void Components(const engine::Vector2& v, float* c) {
    c[0] = v.x, c[1] = v.y;
}
inline void Components(const engine::Vector3& v, float* c) {
    c[0] = v.x, c[1] = v.y, c[2] = v.z;
}
inline void Components(const engine::Vector4& v, float* c) {
    c[0] = v.x, c[1] = v.y, c[2] = v.z, c[3] = v.w;
}
inline void Components(const engine::Quaternion& q, float* c) {
    c[0] = q.x, c[1] = q.y, c[2] = q.z, c[3] = q.w;
}
inline void FromComponents(const float* c, engine::Vector2& v) {
    v = {c[0], c[1]};
}
inline void FromComponents(const float* c, engine::Vector3& v) {
    v = {c[0], c[1], c[2]};
}
inline void FromComponents(const float* c, engine::Vector4& v) {
    v = {c[0], c[1], c[2], c[3]};
}
inline void FromComponents(const float* c, engine::Quaternion& q) {
    q = {c[0], c[1], c[2], c[3]};
}
}  // namespace detail

template <class V, ValueKind Kind, int Count>
struct ValueTypeStack {
    static constexpr const char* kLuaType = Kind == ValueKind::Vector2   ? "Vector2"
                                            : Kind == ValueKind::Vector3 ? "Vector3"
                                            : Kind == ValueKind::Vector4 ? "Vector4"
                                                                         : "Quaternion";
    static void Push(lua_State* L, const V& value) {
        float components[4];
        detail::Components(value, components);
        detail::PushValueTable(L, Kind, components, Count);
    }
    static V Get(lua_State* L, int index) {
        if (!detail::IsValueTable(L, index))
            throw ScriptError(std::string("value table expected, got ") + luaL_typename(L, index));
        float components[4] = {0.f, 0.f, 0.f, 0.f};
        detail::ReadValueTable(L, index, components, Count);
        V value{};
        detail::FromComponents(components, value);
        return value;
    }
    static bool Is(lua_State* L, int index) { return detail::IsValueTable(L, index); }
};

template <>
struct Stack<engine::Vector2> : ValueTypeStack<engine::Vector2, ValueKind::Vector2, 2> {};
template <>
struct Stack<engine::Vector3> : ValueTypeStack<engine::Vector3, ValueKind::Vector3, 3> {};
template <>
struct Stack<engine::Vector4> : ValueTypeStack<engine::Vector4, ValueKind::Vector4, 4> {};
template <>
struct Stack<engine::Quaternion> : ValueTypeStack<engine::Quaternion, ValueKind::Quaternion, 4> {};

}  // namespace script
