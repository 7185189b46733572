/*
 * Checks a handle that holds a Lua function and an optional receiver table and calls them from
 * C++. The Lua functions set up here append text to a list, and the tests read that list back or
 * count the live references of the Lua state.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bridge/CS2LuaCallbackHandle.h"
#include "tests/bridge_script/ScriptTest.h"

namespace Tessel::testing {
namespace {

using ::testing::HasSubstr;

class CallbackHandleTest : public ScriptTest {
  protected:
    void SetUp() override {
        ScriptTest::SetUp();
        // Each function writes one entry per call, with its arguments separated by spaces. The
        // failing function raises only for 1, so the same handle can be tried again with another
        // number.
        Run(R"(
            calls = {}
            function record(...)
                local parts = {}
                for i = 1, select("#", ...) do parts[i] = tostring((select(i, ...))) end
                calls[#calls + 1] = table.concat(parts, " ")
            end
            receiver = { name = "receiver" }
            function receiver.onEvent(self, a, b) calls[#calls + 1] = self.name .. " " .. a .. " " .. tostring(b) end
            function failing(n) if n == 1 then error("callback boom") end calls[#calls + 1] = "ok " .. n end
        )");
    }
    // The list is joined but not cleared, so later expectations in a test repeat the earlier
    // entries.
    std::string Calls() {
        Run("joined = table.concat(calls, ';')");
        return Text("joined");
    }
};

// A handle that holds no function ignores calls. The leading semicolon in the expected text comes
// from the call without arguments, which adds an empty entry.
TEST_F(CallbackHandleTest, CallsWithUpToFiveArgumentsOfThePassedTypes) {
    CS2LuaCallbackHandle handle;
    EXPECT_FALSE(handle.IsAlive());
    handle.Call(1);  // never armed: nothing
    handle.SetLuaHandle(Function("record"));
    ASSERT_TRUE(handle.IsAlive());
    handle.Call();
    handle.Call(7);
    handle.Call(3, true);
    handle.Call(std::string("asset"), 2.5f, false, -1, 5);
    EXPECT_EQ(Calls(), ";7;3 true;asset 2.5 false -1 5");

    Run("function vector(v) calls[#calls + 1] = v.x .. ',' .. v.y end");
    handle.SetLuaHandle(Function("vector"));
    // The script reads the vector through its x and y fields, so it arrives as one argument and
    // not as two numbers.
    handle.Call(engine::Vector2{1.5f, -2.f});
    EXPECT_EQ(Calls(), ";7;3 true;asset 2.5 false -1 5;1.5,-2");
}

// The table is passed as self ahead of the two arguments, which is why the name from the table
// opens the entry.
TEST_F(CallbackHandleTest, AReceiverTableComesFirst) {
    CS2LuaCallbackHandle handle;
    handle.SetLuaHandle(Table("receiver").GetFunction("onEvent"), Table("receiver"));
    handle.Call(4, true);
    EXPECT_EQ(Calls(), "receiver 4 true");
}

// The error does not reach the C++ caller and does not disarm the handle, so the second call goes
// through.
TEST_F(CallbackHandleTest, ScriptErrorsAreLoggedWithTracebackAndTheHandleStaysUsable) {
    CS2LuaCallbackHandle handle;
    handle.SetLuaHandle(Function("failing"));
    handle.Call(1);
    handle.Call(2);
    EXPECT_EQ(Calls(), "ok 2");
    EXPECT_TRUE(handle.IsAlive());
    const auto entries = log_.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].severity, engine::LogSeverity::Exception);
    EXPECT_THAT(entries[0].message, HasSubstr("callback boom"));
    EXPECT_THAT(entries[0].message, HasSubstr("stack traceback"));
}

// A table without a function is of no use to the handle, so it is dropped too, and the handle then
// equals an empty pair.
TEST_F(CallbackHandleTest, AnEmptyFunctionDisarmsAndKeepsNoTable) {
    CS2LuaCallbackHandle handle;
    handle.SetLuaHandle(Function("record"));
    handle.SetLuaHandle({}, Table("receiver"));
    EXPECT_FALSE(handle.IsAlive());
    EXPECT_TRUE(handle.luaHandle().empty());
    EXPECT_TRUE(handle.luaTarger().empty());
    EXPECT_TRUE(handle.LuaEquals({}, {}));
}

// The function and table are fetched anew for the comparison, so equality has to rest on the Lua
// values and not on the reference that holds them. A matching function with a missing table is not
// equal.
TEST_F(CallbackHandleTest, LuaEqualsComparesFunctionAndTable) {
    CS2LuaCallbackHandle handle;
    const script::LuaFunction onEvent = Table("receiver").GetFunction("onEvent");
    handle.SetLuaHandle(onEvent, Table("receiver"));
    EXPECT_TRUE(handle.LuaEquals(Table("receiver").GetFunction("onEvent"), Table("receiver")));
    EXPECT_FALSE(handle.LuaEquals(onEvent, {}));
    EXPECT_FALSE(handle.LuaEquals(Function("record"), Table("receiver")));
}

// Three references are live above the baseline: the function and table in the handle, and the
// separate holder. Dispose gives back two, and a second Dispose must give back nothing, or it
// would release a reference it does not own.
TEST_F(CallbackHandleTest, DisposeReleasesEachReferenceOnce) {
    const int baseline = lua_.liveReferences();
    CS2LuaCallbackHandle handle;
    handle.SetLuaHandle(Function("record"), Table("receiver"));
    // Another holder of the same function keeps its own reference.
    script::LuaFunction other = Function("record");
    EXPECT_EQ(lua_.liveReferences(), baseline + 3);

    handle.Dispose();
    EXPECT_EQ(lua_.liveReferences(), baseline + 1);
    handle.Dispose();
    EXPECT_EQ(lua_.liveReferences(), baseline + 1);
    EXPECT_FALSE(handle.IsAlive());
    EXPECT_TRUE(handle.LuaEquals({}, {}));
    EXPECT_FALSE(other.empty());
    // A call after Dispose is ignored, just as on a handle that was never armed.
    handle.Call(1);
    EXPECT_EQ(Calls(), "");
}

}  // namespace
}  // namespace Tessel::testing
