// tessel check: luacheck over a game's sources against the script surface.

#include <gtest/gtest.h>

#include <string>

#include "tests/launch/Command.h"
#include "tests/scripts/ScriptFixtures.h"

namespace Tessel {
namespace {

using testing::Outcome;
using testing::TempDir;

struct CheckCase {
    const char* name;
    const char* file;
    const char* source;
    int exitCode;
    const char* finding;  // "" for none
};

TEST(CheckCommandTest, FindsWhatTheScriptSurfaceDoesNotHave) {
    const CheckCase cases[] = {
        {"clean", "GameLaunch.lua", R"(function GameStart()
           local go = Engine.SceneObject.New("Title")
           go:SetActive(true)
           UpdateBeat:Add(function() TesselDebug.Log(Vector3.New(1, 2, 3).x) end)
           Tessel.CSTimer.Instance:SetupCoolDown("cd", 1, function() end, function() end, 1, true)
           Tessel.ByteMsgPacket.RECEIVE_HEADER_SIZE = 12
           StartCoroutine(function() WaitForSeconds(1) end)
           print(arg[1], require("cjson").encode({}))
         end)",
         0, ""},
        {"misspelt-field", "GameLaunch.lua", "function GameStart() Engine.Aplication.Quit() end\n",
         1,
         "GameLaunch.lua:1:22: (W143) accessing undefined field 'Aplication.Quit' of global "
         "'Engine'"},
        {"misspelt-global", "game/Hero.lua",
         "local M = {}\nUpdateBeet:Add(function() end)\nreturn M\n", 1,
         "Hero.lua:2:1: (W113) accessing undefined variable 'UpdateBeet'"},
        {"read-only-binding", "GameLaunch.lua",
         "function GameStart() Tessel.LuaManager = nil end\n", 1,
         "(W122) setting read-only field 'LuaManager' of global 'Tessel'"},
        {"syntax-error", "GameLaunch.lua", "function GameStart(\n", 1,
         "GameLaunch.lua:2:1: (E011)"},
        {"tests", "tests/hero_test.lua",
         "describe('hero', function() it('has hit points', function() assert.are.equal(1, 1) "
         "end) end)\n",
         0, ""},
    };
    for (const CheckCase& c : cases) {
        TempDir dir;
        dir.Write(std::string("game/") + c.file, c.source);
        const Outcome outcome =
            testing::RunTessel(dir.path(), "check " + (dir.path() / "game").string());
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.name << ": " << outcome.out << outcome.err;
        if (*c.finding != '\0')
            EXPECT_NE(outcome.out.find(c.finding), std::string::npos)
                << c.name << ": " << outcome.out;
        else
            EXPECT_NE(outcome.out.find("0 warnings / 0 errors"), std::string::npos)
                << c.name << ": " << outcome.out;
    }
}

TEST(CheckCommandTest, TheExampleGameIsClean) {
    TempDir dir;
    const Outcome outcome = testing::RunTessel(
        dir.path(), "check " + std::string(std::getenv("TESSEL_SOURCE_DIR")) + "/examples/game");
    EXPECT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    EXPECT_EQ(outcome.out.find("undefined"), std::string::npos) << outcome.out;
}

TEST(CheckCommandTest, WithoutLuacheckOrADirectoryItCannotRun) {
    TempDir dir;
    dir.Write("game/GameLaunch.lua", "function GameStart() end\n");
    const Outcome missingTool = testing::RunTessel(
        dir.path(), "check " + (dir.path() / "game").string(), "PATH=" + dir.path().string());
    EXPECT_EQ(missingTool.exitCode, 2);
    EXPECT_NE(missingTool.err.find("luacheck is not installed (Debian package lua-check)"),
              std::string::npos)
        << missingTool.err;
    EXPECT_EQ(testing::RunTessel(dir.path(), "check " + (dir.path() / "nowhere").string()).exitCode,
              2);
}

}  // namespace
}  // namespace Tessel
