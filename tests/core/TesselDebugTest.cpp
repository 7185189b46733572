#include "core/TesselDebug.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "platform/engine/Object.h"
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

TEST(TesselDebug, LogExceptionWritesMessageAndATraceNamingTheErrorType) {
    LogCapture capture;
    TesselDebug::LogException(std::out_of_range("index 7"));
    auto entries = capture.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].severity, LogSeverity::Exception);
    EXPECT_EQ(entries[0].message, "index 7");
    EXPECT_EQ(entries[0].stack.rfind("std::out_of_range\n", 0), 0u) << entries[0].stack;
    EXPECT_NE(entries[0].stack.find("  at "), std::string::npos);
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
