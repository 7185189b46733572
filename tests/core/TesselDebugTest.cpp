#include "core/TesselDebug.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

#include "platform/engine/Object.h"
#include "platform/script/Errors.h"
#include "tests/support/LogCapture.h"

namespace {

using engine::LogSeverity;
using Tessel::testing::LogCapture;

struct Point {
    int x, y;
    friend std::ostream& operator<<(std::ostream& out, const Point& p) {
        return out << "(" << p.x << ", " << p.y << ")";
    }
};

TEST(TesselDebug, EachOperationReachesTheEngineLogAtItsSeverity) {
    struct Case {
        std::function<void()> call;
        std::string message;
        LogSeverity severity;
    };
    const Case cases[] = {
        {[] { TesselDebug::Log("hello"); }, "hello", LogSeverity::Info},
        {[] { TesselDebug::LogWarning(std::string("careful")); }, "careful", LogSeverity::Warning},
        {[] { TesselDebug::LogError(42); }, "42", LogSeverity::Error},
        {[] {
             TesselDebug::LogErrorInEditor(Point{1, 2});
         },
         "(1, 2)", LogSeverity::Error},
        {[] { TesselDebug::Log(static_cast<const char*>(nullptr)); }, "Null", LogSeverity::Info},
    };
    for (const auto& c : cases) {
        LogCapture capture;
        c.call();
        auto entries = capture.entries();
        ASSERT_EQ(entries.size(), 1u) << c.message;
        EXPECT_EQ(entries[0].message, c.message);
        EXPECT_EQ(entries[0].severity, c.severity) << c.message;
    }
}

TEST(TesselDebug, LogExceptionWritesMessageAndTheErrorKindWithNativeFramesOnlyWhenAsked) {
    for (bool nativeFrames : {false, true}) {
        SCOPED_TRACE(nativeFrames ? "native frames on" : "native frames off");
        TesselDebug::SetNativeFrames(nativeFrames);
        LogCapture capture;
        TesselDebug::LogException(std::out_of_range("index 7"));
        TesselDebug::SetNativeFrames(false);
        auto entries = capture.entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].severity, LogSeverity::Exception);
        EXPECT_EQ(entries[0].message, "index 7");
        EXPECT_EQ(entries[0].stack.rfind("out of range", 0), 0u) << entries[0].stack;
        EXPECT_EQ(entries[0].stack.find("std::"), std::string::npos) << entries[0].stack;
        EXPECT_EQ(entries[0].stack.find("  at ") != std::string::npos, nativeFrames)
            << entries[0].stack;
    }
}

}  // namespace

namespace Tessel::testing {
class QuotaExceededError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};
}  // namespace Tessel::testing

namespace {

// An error as a log text: its kind in words, its message, the Lua traceback it carries;
// never a C++ class name or a native frame (unless native frames are asked for).
TEST(TesselDebug, DescribeNamesTheKindInWordsThenTheMessageAndTheLuaTraceback) {
    const std::string traceback = "stack traceback:\n\t[C]: in function 'error'\n\tmain.lua:3";
    const struct {
        const char* what;
        std::function<void()> raise;
        std::string text;
    } cases[] = {
        {"a Lua error", [&] { throw script::LuaException("main.lua:3: bad packet", traceback); },
         "script error: main.lua:3: bad packet\n" + traceback},
        {"a Lua error without a traceback", [] { throw script::LuaException("boom", ""); },
         "script error: boom"},
        {"a refused script call", [] { throw script::ScriptError("argument 1: number expected"); },
         "script error: argument 1: number expected"},
        {"an error class of ours", [] { throw Tessel::testing::QuotaExceededError("queue full"); },
         "quota exceeded error: queue full"},
        {"a standard error", [] { throw std::invalid_argument("bad id"); },
         "invalid argument: bad id"},
        {"out of memory", [] { throw std::bad_alloc(); }, "out of memory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.raise();
            FAIL() << "nothing thrown";
        } catch (const std::exception& error) {
            EXPECT_EQ(TesselDebug::Describe(error), c.text);
            TesselDebug::SetNativeFrames(true);
            const std::string withFrames = TesselDebug::Describe(error);
            TesselDebug::SetNativeFrames(false);
            EXPECT_EQ(withFrames.rfind(c.text + "\n  at ", 0), 0u) << withFrames;
        }
    }
}

TEST(TesselDebug, AContextObjectIsNamedInTheStackTextOnly) {
    engine::Object player("Player");
    LogCapture capture;
    TesselDebug::LogWarning("health low", &player);
    TesselDebug::LogError("no context");
    auto entries = capture.entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].message, "health low");
    EXPECT_EQ(entries[0].stack,
              "context: Player (instance " + std::to_string(player.instanceId()) + ")");
    EXPECT_EQ(entries[1].stack, "");
}

}  // namespace
