// tessel new: each template writes a game whose README commands (run, test, screenshot)
// work at once, that runs without a warning and that luacheck finds clean.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/launch/Command.h"
#include "tests/scripts/ScriptFixtures.h"

namespace Tessel {
namespace {

namespace fs = std::filesystem;
using testing::Outcome;
using testing::ReadText;
using testing::TempDir;

// The caches and the persistent data of the runs stay in the scratch directory.
std::string Environment(const TempDir& dir) {
    return "XDG_CACHE_HOME=" + (dir.path() / "cache").string() +
           " XDG_DATA_HOME=" + (dir.path() / "data").string();
}

Outcome InDir(const TempDir& dir, const fs::path& cwd, const std::string& command) {
    const std::string line = "cd " + cwd.string() + " && env " + Environment(dir) + " " + command +
                             " >" + (dir.path() / "stdout").string() + " 2>" +
                             (dir.path() / "stderr").string();
    const int status = std::system(line.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(dir.path() / "stdout"),
            ReadText(dir.path() / "stderr")};
}

// The README's commands: its lines indented by four spaces.
std::vector<std::string> ReadmeCommands(const fs::path& game) {
    std::istringstream readme(ReadText(game / "README.md"));
    std::vector<std::string> commands;
    for (std::string line; std::getline(readme, line);)
        if (line.starts_with("    "))
            commands.push_back(line.substr(4));
    return commands;
}

// A README command as the test runs it: tessel is the built one, and a run that would go
// on until closed ends after some frames on the virtual clock.
std::string Runnable(std::string command) {
    if (command.starts_with("tessel "))
        command = std::string(TESSEL_CLI) + command.substr(6);
    if (command.find(" run ") != std::string::npos && command.find("--frames") == std::string::npos)
        command += " --fast --frames 60";
    return command;
}

bool HaveBusted() {
    return std::system("command -v busted >/dev/null 2>&1") == 0;
}

TEST(NewCommandTest, EachTemplateRunsTestsAndScreenshotsAsItsReadmeSays) {
    struct Case {
        const char* templateName;
        const char* runLine;  // a line of the game's own log in the run
    };
    const Case cases[] = {
        {"minimal", "Hello, demo_minimal!"},
        {"ui", "title screen ready"},
        {"network", "echo server listening on 127.0.0.1:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.templateName);
        TempDir dir;
        const std::string name = std::string("demo_") + c.templateName;
        const fs::path game = dir.path() / name;
        const Outcome made =
            InDir(dir, dir.path(),
                  std::string(TESSEL_CLI) + " new " + name + " --template " + c.templateName);
        ASSERT_EQ(made.exitCode, 0) << made.err;
        for (const char* file : {"GameLaunch.lua", ".luarc.json", ".luacheckrc", "README.md"})
            EXPECT_TRUE(fs::is_regular_file(game / file)) << file;
        EXPECT_NE(ReadText(game / ".luarc.json").find((dir.path() / "cache").string()),
                  std::string::npos);

        const std::vector<std::string> commands = ReadmeCommands(game);
        ASSERT_EQ(commands.size(), 3u) << ReadText(game / "README.md");
        for (const std::string& command : commands) {
            SCOPED_TRACE(command);
            if (command.starts_with("busted") && !HaveBusted())
                continue;
            const Outcome run = InDir(dir, game, Runnable(command));
            EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
            EXPECT_EQ(run.err, "");
            if (command.find(" run ") != std::string::npos) {
                EXPECT_NE(run.out.find(c.runLine), std::string::npos) << run.out;
            }
        }
        EXPECT_EQ(ReadText(game / "shot.png").substr(1, 3), "PNG");
        const Outcome check = InDir(dir, game, std::string(TESSEL_CLI) + " check .");
        EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    }
}

TEST(NewCommandTest, TheUiTemplatesTimelineClicksItsButton) {
    TempDir dir;
    ASSERT_EQ(InDir(dir, dir.path(), std::string(TESSEL_CLI) + " new title --template ui").exitCode,
              0);
    const Outcome run =
        InDir(dir, dir.path() / "title",
              std::string(TESSEL_CLI) + " run . --fast --frames 60 --input input/start.json");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Start clicked: Started (1)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Start clicked: Started (2)"), std::string::npos) << run.out;
}

TEST(NewCommandTest, RefusesWhatItCannotWrite) {
    TempDir dir;
    dir.Write("taken/notes.txt", "mine");
    struct Case {
        const char* arguments;
        int exitCode;
        const char* error;
    };
    const Case cases[] = {
        {"new taken", 1, "taken exists and is not empty"},
        {"new 'two words'", 1, "the game's name \"two words\" may hold only letters, digits"},
        {"new game --template shooter", 2, "--template: shooter not in {minimal,ui,network}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Outcome run = InDir(dir, dir.path(), std::string(TESSEL_CLI) + " " + c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    }
    EXPECT_EQ(ReadText(dir.path() / "taken" / "notes.txt"), "mine");
    EXPECT_FALSE(fs::exists(dir.path() / "game"));
}

}  // namespace
}  // namespace Tessel
