// tessel run --watch: a running game picks up changed scripts and refuses broken ones.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/launch/Command.h"
#include "tests/scripts/ScriptFixtures.h"

namespace Tessel {
namespace {

using testing::TempDir;

using testing::Outcome;
using testing::ReadText;

Outcome RunTessel(const TempDir& dir, const std::string& arguments) {
    return testing::RunTessel(dir.path(), arguments);
}

// The lines of `out` that the game itself logged: those starting with "beat" or "reload".
std::vector<std::string> GameLines(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream stream(out);
    for (std::string line; std::getline(stream, line);)
        if (line.starts_with("beat") || line.starts_with("OnScriptReload"))
            lines.push_back(line);
    return lines;
}

// Packs dir/src into the game dir/game and runs it on the virtual clock, watching dir/src.
Outcome PackAndRunWatchingSources(const TempDir& dir) {
    const Outcome pack = RunTessel(dir, "pack " + (dir.path() / "src").string() + " " +
                                            (dir.path() / "game" / "gameres" / "script").string());
    EXPECT_EQ(pack.exitCode, 0) << pack.err;
    return RunTessel(dir, "run " + (dir.path() / "game").string() + " --fast --persistent " +
                              (dir.path() / "persistent").string() + " --watch " +
                              (dir.path() / "src").string());
}

// The game rewrites its own module while it runs (on the virtual clock, so frame by
// frame the same every time): a good version after beat 2, a broken one after beat 4.
TEST(RunWatchTest, ChangedModuleRunsInTheNextFrameAndABrokenChangeIsRefused) {
    TempDir dir;
    const std::string module = (dir.path() / "src" / "game" / "Mod.lua").string();
    dir.Write("src/game/Mod.lua", "local M = {}\nfunction M.Value() return 'old' end\nreturn M\n");
    dir.Write("src/game/Unused.lua", "return {}\n");
    dir.Write("src/GameLaunch.lua", R"(
local Mod = require "game.Mod"
local beats = 0
local function write(path, text)
  local f = assert(io.open(path, "w"))
  f:write(text)
  f:close()
end
function OnScriptReload(names)
  table.sort(names)
  TesselDebug.Log("OnScriptReload " .. table.concat(names, ",") .. " " ..
                  tostring(package.loaded["game.Unused"]))
  Mod = require "game.Mod"
end
function GameStart()
  UpdateBeat:Add(function()
    beats = beats + 1
    TesselDebug.Log("beat " .. beats .. " " .. Mod.Value())
    if beats == 2 then
      write(")" + module + R"(", "local M = {}\nfunction M.Value() return 'new' end\nreturn M\n")
      write(")" + (dir.path() / "src" / "game" / "Unused.lua").string() +
                                        R"(", "return { 1 }\n")
    end
    if beats == 4 then
      write(")" + module + R"(", "local M = {}\nfunction M.Value() return 'broken'\nreturn M\n")
    end
    if beats == 5 then
      package.loaded["game.Mod"] = nil
      TesselDebug.Log("beat 5 package " .. require("game.Mod").Value())
    end
    if beats == 6 then Engine.Application.Quit() end
  end)
end
)");
    const Outcome run = PackAndRunWatchingSources(dir);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The reload comes before the frame after the change: no beat is skipped; a module
    // that was never required is not loaded by the reload; the refused change left the
    // running package as it was.
    EXPECT_EQ(GameLines(run.out),
              (std::vector<std::string>{
                  "beat 1 old", "beat 2 old", "OnScriptReload game.Mod,game.Unused nil",
                  "beat 3 new", "beat 4 new", "beat 5 new", "beat 5 package new", "beat 6 new"}));
    EXPECT_NE(run.err.find("tessel: error: reload refused: game/Mod.lua:3: 'end' expected"),
              std::string::npos)
        << run.err;
}

// A change that compiles but whose top level raises when required again keeps the
// module's previous version, in the state and in the package.
TEST(RunWatchTest, ModuleWhoseNewTopLevelRaisesKeepsItsPreviousVersion) {
    TempDir dir;
    const std::string module = (dir.path() / "src" / "game" / "Mod.lua").string();
    dir.Write("src/game/Mod.lua", "local M = {}\nfunction M.Value() return 'old' end\nreturn M\n");
    dir.Write("src/GameLaunch.lua", R"(
local beats = 0
function GameStart()
  UpdateBeat:Add(function()
    beats = beats + 1
    TesselDebug.Log("beat " .. beats .. " " .. require("game.Mod").Value())
    if beats == 2 then
      local f = assert(io.open(")" + module +
                                        R"(", "w"))
      f:write("local M = {}\nerror('the table is missing')\nreturn M\n")
      f:close()
    end
    if beats == 4 then
      package.loaded["game.Mod"] = nil
      local ok = pcall(require, "game.Mod")
      TesselDebug.Log("beat 4 fresh require " .. tostring(ok))
    end
    if beats == 5 then Engine.Application.Quit() end
  end)
end
)");
    const Outcome run = PackAndRunWatchingSources(dir);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(GameLines(run.out),
              (std::vector<std::string>{"beat 1 old", "beat 2 old", "beat 3 old", "beat 4 old",
                                        "beat 4 fresh require true", "beat 5 old"}))
        << run.out;
    EXPECT_NE(run.err.find("tessel: error: reload refused: game/Mod.lua:2: the table is missing"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("loop or previous error"), std::string::npos) << run.err;
}

TEST(RunWatchTest, WatchingAMissingDirectoryIsRefused) {
    TempDir dir;
    const Outcome run = RunTessel(
        dir, "run " + dir.path().string() + " --watch " + (dir.path() / "nowhere").string());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("--watch"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace Tessel
