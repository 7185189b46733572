// Which version boots for each state of the persistent locations, with a valid packaged
// copy of version 2 every time, as `tessel run` boots it; the message that says so; and
// the player's save left as it was.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/update/UpdateFixture.h"
#include "update/UpdateStore.h"

namespace Tessel::testing {
namespace {

constexpr int kPackaged = 2;

struct Game {
    TempDir scratch;
    fs::path packaged = scratch.path() / "game";
    fs::path persistent = scratch.path() / "data";
    fs::path live = persistent / "gameres";

    Game() { WriteGame(packaged, kPackaged); }

    Outcome Run() const {
        return RunTessel(scratch.path(), "run " + packaged.string() + " --persistent " +
                                             persistent.string() + " --frames 5 --fast");
    }
    // A whole version 3 (package, configuration, bundle) where the loaders read it.
    void PutVersion(int version, const std::string& entry = "") const {
        WriteGame(scratch.path() / "v", version, entry);
        fs::create_directories(live);
        fs::copy(scratch.path() / "v" / "gameres", live,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
    void PutScript(const std::vector<std::uint8_t>& bytes) const {
        WriteText(live / "script", std::string(bytes.begin(), bytes.end()));
    }
};

int CountOf(const std::string& text, const std::string& part) {
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

struct Case {
    const char* name;
    std::function<void(const Game&)> setUp;
    int boots;
    // The one warning expected (empty: none), and an information line expected.
    const char* warning;
    const char* info;
};

std::vector<std::uint8_t> V3Package() {
    return PackageBytes(3, {{"GameLaunch.lua", EntryScript(3)}});
}

const Case kCases[] = {
    {"valid", [](const Game& g) { g.PutVersion(3); }, 3, "", "HotUpdate: booting version 3"},
    {"truncated",
     [](const Game& g) {
         g.PutVersion(3);
         auto bytes = V3Package();
         bytes.resize(bytes.size() / 2);
         g.PutScript(bytes);
     },
     2, "rejected the persistent copy (the script package cannot be deciphered", ""},
    {"flipped bytes",
     [](const Game& g) {
         g.PutVersion(3);
         auto bytes = V3Package();
         for (std::size_t i = 8; i < bytes.size(); i += bytes.size() / 7)
             bytes[i] ^= 0x5a;
         g.PutScript(bytes);
     },
     2, "rejected the persistent copy (the script package cannot be deciphered", ""},
    {"wrong key",
     [](const Game& g) {
         g.PutVersion(3);
         const std::string other = "another-key-1234";
         g.PutScript(PackageBytes(3, {{"GameLaunch.lua", EntryScript(3)}},
                                  LuaScript::Bytes(other.begin(), other.end())));
     },
     2, "rejected the persistent copy (the script package cannot be deciphered", ""},
    {"empty", [](const Game& g) { g.PutScript({}); }, 2,
     "rejected the persistent copy (the script package cannot be deciphered", ""},
    {"patch only",
     [](const Game& g) {
         LuaScript old;
         old.LoadFrom(ReadBytes(g.packaged / "gameres" / "script"));
         LuaScript next;
         next.LoadFrom(
             PackageBytes(3, {{"GameLaunch.lua", EntryScript(2)}, {"extra.lua", "x = 1"}}));
         g.PutScript(LuaScript::MakePatch(old, next).GetEncryptByte());
     },
     2, "rejected the persistent copy (the script package has no GameLaunch.lua", ""},
    {"older than packaged", [](const Game& g) { g.PutVersion(1); }, 2, "",
     "HotUpdate: the persistent version 1 is older than the packaged version 2; set aside"},
    {"configuration damaged",
     [](const Game& g) {
         g.PutVersion(3);
         WriteText(g.live / "resconfig.jz", "not gzip at all");
     },
     2, "rejected the persistent copy (the configuration is not gzip data", ""},
    {"configuration naming a missing bundle",
     [](const Game& g) {
         g.PutVersion(3);
         WriteVersionConfig(g.persistent, 3, false);
         fs::remove(g.live / "ui" / "panel.ab");
     },
     2, "rejected the persistent copy (the configuration's bundle ui/panel.ab is missing", ""},
};

class LaunchChoiceTest : public ::testing::TestWithParam<Case> {};

TEST_P(LaunchChoiceTest, BootsOneWholeVersionAndSaysWhy) {
    const Case& c = GetParam();
    Game game;
    // The player's save: preferences-style files beside and inside gameres.
    WriteText(game.persistent / "save" / "slot1.json", "{\"coins\":7}");
    WriteText(game.live / "user" / "notes.txt", "kept");
    c.setUp(game);

    const Outcome outcome = game.Run();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(CountOf(outcome.out, "game version " + std::to_string(c.boots) + " runs"), 1)
        << outcome.out << outcome.err;
    EXPECT_EQ(CountOf(outcome.err, "HotUpdate: rejected"), std::string(c.warning).empty() ? 0 : 1)
        << outcome.err;
    EXPECT_NE(outcome.err.find(c.warning), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.out.find(c.info), std::string::npos) << outcome.out;
    EXPECT_EQ(ReadText(game.persistent / "save" / "slot1.json"), "{\"coins\":7}");
    EXPECT_EQ(ReadText(game.live / "user" / "notes.txt"), "kept");

    // The next start boots the same version without a further warning.
    const Outcome again = game.Run();
    EXPECT_EQ(CountOf(again.out, "game version " + std::to_string(c.boots) + " runs"), 1)
        << again.out;
    EXPECT_EQ(CountOf(again.err, "HotUpdate: rejected"), 0) << again.err;
}

INSTANTIATE_TEST_SUITE_P(PersistentStates, LaunchChoiceTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (c == ' ' || c == '\'')
                                     c = '_';
                             return name;
                         });

// A version whose GameLaunch raises boots (and fails) once; the next start rejects it,
// names it once, and boots the packaged version.
TEST(LaunchChoice, AVersionWhoseLaunchRaisesIsRejectedAtTheNextStart) {
    Game game;
    game.PutVersion(3, "error('broken update')\n");
    const Outcome first = game.Run();
    EXPECT_NE(first.err.find("broken update"), std::string::npos) << first.err;
    EXPECT_EQ(CountOf(first.out, "runs"), 0) << first.out;

    const Outcome second = game.Run();
    EXPECT_EQ(CountOf(second.out, "game version 2 runs"), 1) << second.out << second.err;
    EXPECT_EQ(CountOf(second.err,
                      "HotUpdate: rejected version 3 (its last boot did not succeed); "
                      "booting version 2 (packaged)"),
              1)
        << second.err;
    EXPECT_FALSE(fs::exists(game.live / "script"));
}

// A boot that succeeded is not rejected later, though the game never calls MarkBootOk:
// 120 frames after GameStart returned count as success.
TEST(LaunchChoice, AHundredAndTwentyFramesAfterGameStartCountAsABootThatSucceeded) {
    Game game;
    game.PutVersion(3, EntryScript(3, false));
    const auto run = [&](int frames) {
        return RunTessel(game.scratch.path(), "run " + game.packaged.string() + " --persistent " +
                                                  game.persistent.string() + " --fast --frames " +
                                                  std::to_string(frames));
    };
    run(130);
    const Outcome next = run(5);
    EXPECT_EQ(CountOf(next.out, "game version 3 runs"), 1) << next.out << next.err;
    EXPECT_EQ(CountOf(next.err, "HotUpdate: rejected"), 0) << next.err;

    // That start was cut short before the watchdog's frames: the next one rejects it.
    const Outcome after = run(5);
    EXPECT_EQ(CountOf(after.err, "HotUpdate: rejected version 3"), 1) << after.err;
}

}  // namespace
}  // namespace Tessel::testing
