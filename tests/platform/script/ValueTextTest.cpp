#include "platform/script/ValueText.h"

#include <gtest/gtest.h>

#include "platform/script/LuaState.h"

namespace script {
namespace {

TEST(ValueTextTest, ValuesReadAsShortText) {
    LuaState state;
    const struct {
        const char* expression;
        const char* text;
    } cases[] = {
        {"'plain'", "plain"},
        {"12.5", "12.5"},
        {"true", "true"},
        {"{}", "{}"},
        {"{1, 'two', true}", "{1, \"two\", true}"},
        // The sequence first, then numbers, then names in order; odd keys bracketed.
        {"{'a', z = 1, b = 2, [10] = 'ten', ['two words'] = 3}",
         "{\"a\", [10] = \"ten\", b = 2, [\"two words\"] = 3, z = 1}"},
        {"{a = {b = {c = 1}}}", "{a = {b = {...}}}"},
        {"setmetatable({}, {__tostring = function() return 'custom' end})", "custom"},
        {"{n = setmetatable({}, {__tostring = function() return 'inner' end})}", "{n = inner}"},
        {"(function() local t = {}; for i = 1, 20 do t[i] = i end; return t end)()",
         "{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, ...}"},
    };
    lua_State* L = state.L();
    for (const auto& c : cases) {
        ASSERT_EQ(luaL_dostring(L, (std::string("return ") + c.expression).c_str()), 0)
            << lua_tostring(L, -1);
        const int top = lua_gettop(L);
        EXPECT_EQ(ValueText(L, -1), c.text) << c.expression;
        EXPECT_EQ(lua_gettop(L), top) << c.expression;
        lua_settop(L, 0);
    }
}

TEST(ValueTextTest, ATableHoldingItselfStopsAtTheDepthLimit) {
    LuaState state;
    lua_State* L = state.L();
    ASSERT_EQ(luaL_dostring(L, "local t = {name = 'loop'}; t.self = t; return t"), 0);
    EXPECT_EQ(ValueText(L, -1), "{name = \"loop\", self = {name = \"loop\", self = {...}}}");
}

}  // namespace
}  // namespace script
