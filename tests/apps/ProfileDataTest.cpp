// A frame's parts add up to the frame: sampled estimates come in whole sampling intervals
// and are fitted into the time no exact span covers.

#include <gtest/gtest.h>

#include "apps/tessel/ProfileData.h"

namespace tessel_tool {
namespace {

// One 4 ms frame with a 3 ms timed UpdateBeat; the samples claim `sampled` ms of script
// callbacks and gc, split 3:1.
ProfileData FrameWithSamples(double sampled) {
    ProfileData data;
    data.entries = {
        {"UpdateBeat", "GameLaunch.lua", 8}, {"script callback", "a.lua", 2}, {"gc", "", 0}};
    data.events = {{0, true, 10.0}, {0, false, 13.0}};
    ProfileFrame frame;
    frame.number = 1;
    frame.start = 10.0;
    frame.end = 14.0;
    frame.endEvent = 2;
    frame.sampledMs = {{1, sampled * 0.75}, {2, sampled * 0.25}};
    data.frames.push_back(frame);
    return data;
}

double Sum(const NamedMs& parts) {
    double sum = 0;
    for (const auto& [name, ms] : parts)
        sum += ms;
    return sum;
}

double Of(const NamedMs& parts, const std::string& name) {
    for (const auto& [part, ms] : parts)
        if (part == name)
            return ms;
    return 0;
}

TEST(ProfileDataTest, KindsAndEntriesNeverAddUpToMoreThanTheFrame) {
    struct Case {
        double sampled;
        double callbackMs, gcMs, engineMs;
    };
    const Case cases[] = {
        {0.4, 0.3, 0.1, 0.6},  // samples fit: kept as they are, the rest is the engine's
        {1.0, 0.75, 0.25, 0},  // exactly the untimed millisecond
        {4.0, 0.75, 0.25, 0},  // more than the untimed millisecond: scaled into it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sampled);
        const ProfileData data = FrameWithSamples(c.sampled);
        const ProfileFrame& frame = data.frames[0];
        const NamedMs kinds = FrameKinds(data, frame);
        EXPECT_NEAR(Sum(kinds), 4.0, 1e-9);
        EXPECT_NEAR(Of(kinds, "UpdateBeat"), 3.0, 1e-9);
        EXPECT_NEAR(Of(kinds, "script callback"), c.callbackMs, 1e-9);
        EXPECT_NEAR(Of(kinds, "gc"), c.gcMs, 1e-9);
        EXPECT_NEAR(Of(kinds, "engine"), c.engineMs, 1e-9);
        const NamedMs entries = HeaviestEntries(data, frame, 10);
        EXPECT_NEAR(Sum(entries), 4.0, 1e-9);
        EXPECT_NEAR(Of(entries, "script callback a.lua:2 (sampled)"), c.callbackMs, 1e-9);
    }
}

}  // namespace
}  // namespace tessel_tool
