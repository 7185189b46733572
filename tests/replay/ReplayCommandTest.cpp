// tessel replay inspect / cut on journals written by the journal writer.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/replay/JournalReader.h"
#include "platform/replay/JournalWriter.h"
#include "tests/launch/Command.h"
#include "tests/scripts/ScriptFixtures.h"

namespace replay {
namespace {

using Tessel::testing::Outcome;
using Tessel::testing::TempDir;

std::vector<std::uint8_t> Text(const std::string& text) {
    return {text.begin(), text.end()};
}

// Frames 1-5, each with one received packet; frame 3 also an HTTP response.
std::string WriteSample(const TempDir& dir) {
    const std::string path = (dir.path() / "session.tsr").string();
    JournalWriter writer(path);
    for (std::uint64_t frame = 1; frame <= 5; ++frame) {
        JournalFrame record{frame, {{EventKind::SocketReceived, Text("packet")}}};
        if (frame == 3)
            record.events.push_back({EventKind::HttpResponse, Text("{\"ok\":true}")});
        writer.Write(record);
    }
    writer.Finish(5);
    return path;
}

Outcome RunTool(const TempDir& dir, const std::string& arguments) {
    return Tessel::testing::RunTessel(dir.path(), arguments);
}

TEST(ReplayCommandTest, InspectCountsFramesAndEventsAndNamesWhereACutShortFileStops) {
    TempDir dir;
    const std::string path = WriteSample(dir);
    const Outcome whole = RunTool(dir, "replay inspect " + path);
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    EXPECT_NE(whole.out.find("frames: 5 recorded, 1-5\n"), std::string::npos) << whole.out;
    EXPECT_NE(whole.out.find("  socket received: 5 events, 30 bytes\n"), std::string::npos)
        << whole.out;
    EXPECT_NE(whole.out.find("  http response: 1 events, 11 bytes\n"), std::string::npos)
        << whole.out;
    EXPECT_EQ(whole.out.find("incomplete"), std::string::npos) << whole.out;

    std::filesystem::resize_file(path, std::filesystem::file_size(path) - 3);
    const Outcome cut = RunTool(dir, "replay inspect " + path);
    ASSERT_EQ(cut.exitCode, 0) << cut.err;
    EXPECT_NE(cut.out.find("frames: 4 recorded, 1-4\n"), std::string::npos) << cut.out;
    EXPECT_NE(cut.out.find("incomplete: cut short after byte "), std::string::npos) << cut.out;
}

TEST(ReplayCommandTest, CutKeepsTheFramesInTheRangeWithTheirNumbers) {
    TempDir dir;
    const std::string path = WriteSample(dir);
    const std::string out = (dir.path() / "cut.tsr").string();
    const Outcome run = RunTool(dir, "replay cut " + path + " --frames 2-3 -o " + out);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Journal journal = ReadJournalFile(out);
    ASSERT_EQ(journal.frames.size(), 2u);
    EXPECT_EQ(journal.frames[0].number, 2u);
    EXPECT_EQ(journal.frames[1].number, 3u);
    EXPECT_EQ(journal.frames[1].events.size(), 2u);
    EXPECT_TRUE(journal.stopped.empty());
}

TEST(ReplayCommandTest, BadRangesAndFilesAreOneLineErrors) {
    TempDir dir;
    const std::string path = WriteSample(dir);
    const std::string notJournal = dir.Write("other.tsr", "plain text, no journal");
    struct Case {
        std::string arguments;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"replay cut " + path + " --frames 3 -o x.tsr", "--frames: expected A-B"},
        {"replay cut " + path + " --frames 4-2 -o x.tsr", "--frames: 4-2 ends before it begins"},
        {"replay cut " + path + " --frames 1-2 -o " + path, "must not replace"},
        {"replay inspect " + notJournal, "other.tsr: not a session journal"},
    };
    for (const Case& test : cases) {
        const Outcome run = RunTool(dir, test.arguments);
        EXPECT_NE(run.exitCode, 0) << test.arguments;
        EXPECT_NE(run.err.find(test.error), std::string::npos) << test.arguments << "\n" << run.err;
    }
    EXPECT_EQ(ReadJournalFile(path).frames.size(), 5u);
}

}  // namespace
}  // namespace replay
