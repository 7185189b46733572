/*
 * Plays small games through `tessel run` and checks exit status, streams and the files left
 * behind. Most tests write a script package, call Run and examine the finished outcome; a frame
 * limit or the script itself ends such a run. The interrupt tests need a live process instead:
 * StartRun forks one, its output or a marker file shows when the script has reached the wanted
 * point, and only then is the signal sent. Their polling is bounded, and a child that does not end
 * in time is killed and reaped before the test fails.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/launch/Command.h"
#include "tests/launch/GameDir.h"

namespace Tessel {
namespace {

using testing::Outcome;
using testing::TempDir;

class RunCommandTest : public ::testing::Test {
  protected:
    std::filesystem::path Game(const std::string& name) const { return dir_.path() / name; }
    // All games of one test share the persistent directory, so files that a test puts there reach
    // its next Run. RunTessel removes TESSEL_SCRIPT_KEY before applying `environment`, so a key
    // set in the developer's shell has no effect.
    Outcome Run(const std::string& game, const std::string& options,
                const std::string& environment = "") {
        return testing::RunTessel(dir_.path(),
                                  "run " + Game(game).string() + " --persistent " +
                                      (dir_.path() / "persistent").string() + " " + options,
                                  environment);
    }

    TempDir dir_;
};

// One failing launch; `cause` is a fragment that must appear on the summary line itself, not just
// somewhere on stderr.
struct BrokenGame {
    const char* name;
    testing::Scripts scripts;  // none: the package file holds garbage
    const char* cause;
};

TEST_F(RunCommandTest, FailedLaunchesExitWithOneLineNamingTheCause) {
    // The cases fail at successive points: reading the package, opening the entry script, finding
    // GameStart and running it. The last one raises while the script file itself runs, before
    // GameStart could be called; just one word of Lua's own message is compared.
    const BrokenGame games[] = {
        {"undecodable", {}, "the package cannot be deciphered (wrong key, or a damaged file)"},
        {"no-entry-script",
         {{"Other.lua", "function GameStart() end"}},
         "cannot open GameLaunch.lua: No such file or directory"},
        {"no-entry-function",
         {{"GameLaunch.lua", "function NotGameStart() end"}},
         "GameStart does not exist"},
        {"entry-function-raises",
         {{"GameLaunch.lua", "function GameStart() error('the map is missing') end"}},
         "the map is missing"},
        {"entry-script-raises", {{"GameLaunch.lua", "local x = nil + 1"}}, "arithmetic"},
    };
    // No package at all: said so, not as the first script the runtime misses.
    std::filesystem::create_directories(Game("no-package"));
    const Outcome noPackage = Run("no-package", "--fast --frames 50");
    EXPECT_EQ(noPackage.exitCode, 1);
    EXPECT_NE(noPackage.err.find("tessel: the game did not launch: there is no script package at " +
                                 (Game("no-package") / "gameres" / "script").string()),
              std::string::npos)
        << noPackage.err;
    for (const BrokenGame& game : games) {
        // An empty list selects a garbage file here, not a package without scripts.
        if (game.scripts.empty())
            dir_.Write(std::string(game.name) + "/gameres/script", "\x01\x02\x03 not a package");
        else
            testing::WritePackage(Game(game.name), game.scripts);
        const Outcome outcome = Run(game.name, "--fast --frames 50");
        EXPECT_EQ(outcome.exitCode, 1) << game.name;
        const std::string summary = "tessel: the game did not launch: ";
        const auto line = outcome.err.find(summary);
        ASSERT_NE(line, std::string::npos) << game.name << ": " << outcome.err;
        const std::string rest = outcome.err.substr(line + summary.size());
        // Cuts at the first newline so that a cause mentioned only in later lines does not count.
        // Without a newline, find gives npos and substr keeps the whole rest.
        EXPECT_NE(rest.substr(0, rest.find('\n')).find(game.cause), std::string::npos)
            << game.name << ": " << rest;
    }
}

// One game that ends normally; `expectedOut` is everything on stdout after the package has been
// loaded, compared exactly.
struct NormalEnd {
    const char* name;
    const char* entryScript;
    const char* expectedOut;
};

TEST_F(RunCommandTest, NormalEndsExitWithZero) {
    // In "quits" the first beat falls in frame 3 and the third in frame 5, so the limit of 6
    // leaves one frame in which a beat after Quit would show up as an extra line. "closes-host"
    // closes the script host from within a script call and must still get its next line out.
    const NormalEnd games[] = {
        {"quits",
         R"(function GameStart()
              local beats = 0
              UpdateBeat:Add(function()
                beats = beats + 1
                if beats == 3 then TesselDebug.Log("quit after 3 beats"); Engine.Application.Quit() end
                if beats > 3 then TesselDebug.Log("beat after quit") end
              end)
            end)",
         "quit after 3 beats\n"},
        {"frame-limit",
         R"(function GameStart()
              UpdateBeat:Add(function() TesselDebug.Log(string.format("t=%.2f", Engine.Time.time)) end)
            end)",
         // --fps 10 --frames 6: the host starts in the third frame and its beat driver
         // runs from that frame on; each frame advances exactly 0.1 s.
         "t=0.30\nt=0.40\nt=0.50\nt=0.60\n"},
        {"closes-host",
         R"(function GameStart()
              Tessel.LuaManager.Instance:Close()
              TesselDebug.Log("closed")
            end)",
         "closed\n"},
    };
    for (const NormalEnd& game : games) {
        testing::WritePackage(Game(game.name), {{"GameLaunch.lua", game.entryScript}});
        testing::WriteConfig(Game(game.name));
        const Outcome outcome = Run(game.name, "--fast --fps 10 --frames 6");
        EXPECT_EQ(outcome.exitCode, 0) << game.name << ": " << outcome.err;
        // What precedes the end of the LuaScriptLoad line comes from the launch; the remainder has
        // to be the script's output and nothing else.
        const auto start = outcome.out.find("LuaScriptLoad");
        ASSERT_NE(start, std::string::npos) << game.name << ": " << outcome.out;
        const std::string gameOut = outcome.out.substr(outcome.out.find('\n', start) + 1);
        EXPECT_EQ(gameOut, game.expectedOut) << game.name;
        EXPECT_EQ(outcome.err, "") << game.name;
    }
}

TEST_F(RunCommandTest, DefaultPersistentDirectoryIsPerGameUnderTheUserDataDirectory) {
    // Redirects the user data directory into the scratch directory, so the test does not touch the
    // real one.
    const auto xdg = dir_.path() / "xdg";
    // Two games of the same folder name get a directory each.
    std::string persistent[2];
    for (int i = 0; i < 2; ++i) {
        // Gives copy0/my-game and copy1/my-game: equal last components under different parents.
        const auto game = Game("copy" + std::to_string(i)) / "my-game";
        testing::WritePackage(game, {{"GameLaunch.lua", R"(function GameStart()
                               TesselDebug.Log("persistent=" .. Engine.Application.persistentDataPath)
                               Engine.Application.Quit()
                             end)"}});
        // The trailing slash is deliberate: the last component of such a path is empty, yet the
        // directory must still be named after "my-game". There is no frame limit, so the script's
        // Quit ends the run.
        const Outcome outcome = testing::RunTessel(dir_.path(), "run " + game.string() + "/ --fast",
                                                   "XDG_DATA_HOME=" + xdg.string());
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
        const auto start = outcome.out.find("persistent=");
        ASSERT_NE(start, std::string::npos) << outcome.out;
        // 11 is the length of "persistent="; the value runs from there to the end of the line.
        persistent[i] = outcome.out.substr(start + 11, outcome.out.find('\n', start) - start - 11);
        // Just the prefix is fixed here; what follows "my-game-" has to keep the two games apart,
        // as the last check demands.
        EXPECT_TRUE(persistent[i].starts_with((xdg / "tessel" / "my-game-").string()))
            << persistent[i];
        EXPECT_TRUE(std::filesystem::is_directory(persistent[i]));
        // The run names it first.
        EXPECT_TRUE(
            outcome.out.starts_with("tessel: persistent data directory: " + persistent[i] + "\n"))
            << outcome.out;
    }
    EXPECT_NE(persistent[0], persistent[1]);
}

TEST_F(RunCommandTest, CopiesInThePersistentDirectoryThatReplaceThePackagedOnesAreNamed) {
    const auto persistent = dir_.path() / "persistent";
    testing::WritePackage(Game("game"), {{"GameLaunch.lua", "function GameStart() end"}});
    // Runs before any copy exists, to show that the warning depends on the copies. Four frames
    // suffice, as GameStart runs in the third.
    const Outcome clean = Run("game", "--fast --frames 4");
    EXPECT_EQ(clean.err.find("replaces"), std::string::npos) << clean.err;

    // The persistent directory takes the same gameres layout as a game directory, so the same
    // helpers can write the replacing copies.
    testing::WritePackage(persistent, {{"GameLaunch.lua", R"(function GameStart()
                                          TesselDebug.Log("the stale copy runs")
                                        end)"}});
    testing::WriteConfig(persistent);
    const Outcome stale = Run("game", "--fast --frames 4");
    EXPECT_EQ(stale.exitCode, 0) << stale.err;
    // Shows that the copy really replaces the packaged script, so the warning describes what
    // happened.
    EXPECT_NE(stale.out.find("the stale copy runs"), std::string::npos);
    for (const char* file : {"script", "resconfig.jz"}) {
        const std::string line = "tessel: warning: " + (persistent / "gameres" / file).string() +
                                 " replaces " + (Game("game") / "gameres" / file).string();
        EXPECT_NE(stale.err.find(line), std::string::npos) << file << ": " << stale.err;
    }
}

TEST_F(RunCommandTest, KeyComesFromTheOptionOrTheEnvironment) {
    const std::string key = "game-key-1234567";  // a key has 16 characters
    // Built by hand because the WritePackage helper takes no key.
    LuaScript package(LuaScript::Bytes(key.begin(), key.end()));
    // The entry is stored under its full name but read from runtime/ without the part up to the
    // first slash. For a name without a slash, npos + 1 wraps to 0 and the name stays whole.
    for (const std::string& name : script::BaseScriptNames())
        package.AddScript(name,
                          testing::ToBytes(testing::ReadText(testing::SourceDir() + "/runtime/" +
                                                             name.substr(name.find('/') + 1))));
    package.AddScript("GameLaunch.lua", testing::ToBytes(R"(function GameStart()
                                          TesselDebug.Log("launched")
                                          Engine.Application.Quit()
                                        end)"));
    package.SaveToFile((Game("keyed") / "gameres" / "script").string(), 1);
    EXPECT_NE(Run("keyed", "--fast --key " + key).out.find("launched"), std::string::npos);
    // `env` removes the variable first and then applies this assignment, so the key does reach the
    // program.
    EXPECT_NE(Run("keyed", "--fast", "TESSEL_SCRIPT_KEY=" + key).out.find("launched"),
              std::string::npos);
    // Neither option nor variable is given, so the package is read with a key that does not fit.
    // The frame limit bounds the run should it launch after all.
    const Outcome wrong = Run("keyed", "--fast --frames 10");
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_NE(wrong.err.find("cannot be deciphered (wrong key, or a damaged file)"),
              std::string::npos)
        << wrong.err;
}

TEST_F(RunCommandTest, ScriptErrorsArePrintedWithSeverityAndTracebackOnce) {
    testing::WritePackage(Game("errors"), {{"GameLaunch.lua", R"(local function inner()
  error("the coroutine broke")
end
function GameStart()
  TesselDebug.LogWarning("mind the gap")
  StartCoroutine(function() Yield(); inner() end)
  local beats = 0
  UpdateBeat:Add(function()
    beats = beats + 1
    if beats == 3 then error("a beat broke") end
  end)
  Tessel.CSTimer.Instance:SetupCoolDown("once", 0.05, function() end,
    function() error("a cooldown broke") end, 1, true)
end)"}});
    testing::WriteConfig(Game("errors"));
    // The third beat falls in frame 5, so eight frames leave room for the errors to appear. Errors
    // after a successful launch do not change the exit status, hence the 0 below.
    const Outcome outcome = Run("errors", "--fast --frames 8");
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_NE(outcome.err.find("tessel: warning: mind the gap\n"), std::string::npos)
        << outcome.err;
    for (const char* error :
         {"GameLaunch.lua:2: the coroutine broke", "GameLaunch.lua:10: a beat broke",
          "GameLaunch.lua:13: a cooldown broke"}) {
        const auto line = outcome.err.find(std::string("tessel: error: ") + error);
        ASSERT_NE(line, std::string::npos) << error << ": " << outcome.err;
        // The traceback follows, indented, and only once.
        const std::string rest = outcome.err.substr(outcome.err.find('\n', line) + 1);
        EXPECT_TRUE(rest.starts_with("    stack traceback:\n")) << error << ": " << rest;
        // One entry reaches up to the next "tessel: " message, or to the end when there is none.
        const std::string entry = rest.substr(0, rest.find("tessel: "));
        // The inner find locates the first traceback, and the outer one starts a character later,
        // so it can only hit a second one.
        EXPECT_EQ(entry.find("stack traceback:", entry.find("stack traceback:") + 1),
                  std::string::npos)
            << entry;
    }
    EXPECT_NE(outcome.err.find("GameLaunch.lua:6:"), std::string::npos) << outcome.err;
}

TEST_F(RunCommandTest, FramesEndingBeforeTheLaunchAreSaidSo) {
    testing::WritePackage(Game("game"), {{"GameLaunch.lua", "function GameStart() end"}});
    // GameStart runs in the third frame: a limit of 2 ends just too early, while the limit of 3
    // below is just enough and must not warn. An early end is still no failure, so the status
    // stays 0.
    const Outcome early = Run("game", "--fast --frames 2");
    EXPECT_EQ(early.exitCode, 0);
    EXPECT_NE(early.err.find("tessel: warning: the run ended after 2 frames, before the game "
                             "launched"),
              std::string::npos)
        << early.err;
    EXPECT_EQ(Run("game", "--fast --frames 3").err.find("before the game launched"),
              std::string::npos);
}

// Polls the file until it contains `text`; false after about ten seconds.
bool WaitForText(const std::filesystem::path& file, const std::string& text) {
    for (int i = 0; i < 1000; ++i) {
        // ReadText gives an empty string for a file that cannot be opened, so polling may begin
        // before the child has created it.
        if (testing::ReadText(file).find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Starts `tessel run GAME --persistent PERSISTENT [options]` in the background, both
// streams in `output`.
pid_t StartRun(const std::filesystem::path& game, const std::filesystem::path& persistent,
               const std::filesystem::path& output, std::vector<std::string> options = {}) {
    std::vector<std::string> arguments = {TESSEL_CLI, "run", game.string(), "--persistent",
                                          persistent.string()};
    // All strings must be in place before their pointers are taken, because growing the vector can
    // move them.
    arguments.insert(arguments.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    // Runs the binary directly, without a shell in between, so the returned pid is that of tessel
    // itself and signals sent to it arrive there. On failure fork gives -1, which the callers rule
    // out before they use the pid.
    const pid_t child = fork();
    if (child == 0) {
        const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, STDOUT_FILENO);
        dup2(fd, STDERR_FILENO);
        execv(TESSEL_CLI, argv.data());
        // Reached only when execv fails. _exit ends the child at once, so it neither goes on
        // running tests nor flushes buffers copied from the parent.
        _exit(127);
    }
    return child;
}

// Waits about ten seconds at most for the child to end; false when it is still running.
bool WaitForExit(pid_t child, int& status) {
    for (int i = 0; i < 1000; ++i) {
        // WNOHANG returns 0 while the child runs. On success the child has been reaped and
        // `status` is filled in; after a false result `status` must not be read.
        if (waitpid(child, &status, WNOHANG) == child)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST_F(RunCommandTest, InterruptFinishesTheFrameAndQuitsCleanly) {
    // A preference set but never saved by the script: only a clean quit writes it.
    testing::WritePackage(Game("endless"), {{"GameLaunch.lua", R"(function GameStart()
                                               Engine.Prefs.SetInt("interrupted", 7)
                                               TesselDebug.Log("running")
                                             end)"}});
    const auto out = dir_.path() / "stdout";
    // No frame limit is given, so this run has to be ended from outside.
    const pid_t child = StartRun(Game("endless"), dir_.path() / "persistent", out);
    ASSERT_GT(child, 0);
    // Kept instead of asserted at once: returning here would leave the child running.
    const bool running = WaitForText(out, "running");
    kill(child, SIGINT);
    int status = 0;
    if (!WaitForExit(child, status)) {
        // SIGKILL cannot be caught, so the blocking waitpid that follows is sure to return and
        // leaves no zombie behind.
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "the interrupt did not end the run";
    }
    ASSERT_TRUE(running) << testing::ReadText(out);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << testing::ReadText(out);
    bool saved = false;
    // Searches each entry for the preference's name, so the test depends neither on the file's
    // name nor on its format.
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path() / "persistent"))
        saved |= testing::ReadText(entry.path()).find("interrupted") != std::string::npos;
    EXPECT_TRUE(saved);
}

TEST_F(RunCommandTest, SecondInterruptEndsAFrameThatNeverEnds) {
    const auto marker = dir_.path() / "looping";
    // The script creates the marker right before it loops, so the file's existence tells the
    // parent that GameStart is running and about to get stuck.
    testing::WritePackage(Game("stuck"), {{"GameLaunch.lua", R"(function GameStart()
                                             Tessel.FileHelper.WriteAllText(")" +
                                                                 marker.string() + R"(", "", false)
                                             while true do end
                                           end)"}});
    const pid_t child = StartRun(Game("stuck"), dir_.path() / "persistent", dir_.path() / "out");
    ASSERT_GT(child, 0);
    bool stuck = false;
    // Gives up after about ten seconds; the result is asserted only after the child has been dealt
    // with.
    for (int i = 0; i < 1000 && !stuck; ++i) {
        stuck = std::filesystem::exists(marker);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(child, SIGINT);
    // Allows the process time to end, so that a first interrupt that did end it would be noticed
    // by the next waitpid.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    int status = 0;
    // 0 means still running, which is the expected answer: the first interrupt waits for the frame
    // to finish, and this frame never does.
    const pid_t endedEarly = waitpid(child, &status, WNOHANG);
    kill(child, SIGINT);
    // Waits only if the child was still running; once waitpid has returned its pid it is reaped,
    // and `status` already holds its end.
    if (endedEarly == 0 && !WaitForExit(child, status)) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "the second interrupt did not end the process";
    }
    ASSERT_TRUE(stuck);
    EXPECT_EQ(endedEarly, 0) << "the first interrupt ended the process: "
                             << testing::ReadText(dir_.path() / "out");
    // The process has to die from SIGINT itself rather than exit with a number, so its parent can
    // tell that it was interrupted.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    EXPECT_NE(testing::ReadText(dir_.path() / "out")
                  .find("tessel: error: a script seems stuck in an endless loop; run with --debug "
                        "to find where\n"),
              std::string::npos)
        << testing::ReadText(dir_.path() / "out");
}

TEST_F(RunCommandTest, UnderDebugAnInterruptStopsAnEndlessLoopWithItsTraceback) {
    const auto marker = dir_.path() / "looping";
    testing::WritePackage(Game("loops"), {{"GameLaunch.lua", R"(local function spin()
  while true do end
end
function GameStart()
  local beats = 0
  UpdateBeat:Add(function()
    beats = beats + 1
    if beats == 3 then
      TesselDebug.Log("about to loop")
      Tessel.FileHelper.WriteAllText(")" + marker.string() + R"(", "", false)
      spin()
    end
  end)
end)"}});
    const auto out = dir_.path() / "out";
    const pid_t child = StartRun(Game("loops"), dir_.path() / "persistent", out, {"--debug"});
    ASSERT_GT(child, 0);
    bool looping = false;
    for (int i = 0; i < 1000 && !looping; ++i) {
        looping = std::filesystem::exists(marker);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The frame has to have run for over a second to be taken as stuck.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // A single interrupt has to be enough here, unlike without --debug.
    kill(child, SIGINT);
    int status = 0;
    if (!WaitForExit(child, status)) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "the interrupt did not stop the loop: " << testing::ReadText(out);
    }
    ASSERT_TRUE(looping) << testing::ReadText(out);
    // Stopping the loop turns into a script error, after which the run still ends by a normal exit
    // with status 0 and not by the signal.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string output = testing::ReadText(out);
    EXPECT_NE(output.find("about to loop\n"), std::string::npos) << output;
    const auto error = output.find("tessel: error: GameLaunch.lua:2: interrupted\n");
    ASSERT_NE(error, std::string::npos) << output;
    // Starts at the error, so 'spin' has to be named in what follows it and not in earlier output.
    const std::string traceback = output.substr(error);
    EXPECT_NE(traceback.find("in function 'spin'"), std::string::npos) << traceback;
}

TEST_F(RunCommandTest, BadOptionsAreRefused) {
    // A valid game, so that a refusal can only come from the options.
    testing::WritePackage(Game("game"), {{"GameLaunch.lua", "function GameStart() end"}});
    // Covers a zero rate, a negative count and text that is no number.
    for (const char* options : {"--fps 0", "--frames -1", "--fps abc"}) {
        const Outcome outcome = Run("game", options);
        EXPECT_NE(outcome.exitCode, 0) << options;
    }
    // The game directory itself is missing here. As above, any nonzero status will do, and the
    // message is not checked.
    const Outcome missing = testing::RunTessel(dir_.path(), "run " + Game("nowhere").string());
    EXPECT_NE(missing.exitCode, 0);
}

}  // namespace
}  // namespace Tessel
