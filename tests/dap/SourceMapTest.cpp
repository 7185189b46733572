// Script names and what clients call them; breakpoint hit conditions; the lines of a
// script that hold code.

#include <gtest/gtest.h>

#include <lua.hpp>

#include "platform/script/debug/Breakpoints.h"
#include "platform/script/debug/SourceMap.h"
#include "tests/scripts/ScriptFixtures.h"

namespace script::debug {
namespace {

using nlohmann::json;

const std::vector<std::string> kScripts = {"GameLaunch.lua", "game/Hero.lua", "ui/game/Hero.lua",
                                           "Hero.lua"};

TEST(SourceMapTest, ClientPathsMapToScriptNamesWhateverTheirStyle) {
    const struct {
        json source;
        std::optional<std::string> name;
    } cases[] = {
        {{{"path", "/home/me/project/scripts/game/Hero.lua"}}, "game/Hero.lua"},
        {{{"path", "C:\\Users\\me\\scripts\\ui\\game\\Hero.lua"}}, "ui/game/Hero.lua"},
        {{{"path", "D:\\SCRIPTS\\GAME\\HERO.LUA"}}, "game/Hero.lua"},
        {{{"path", "/elsewhere/Hero.lua"}}, "Hero.lua"},
        {{{"path", "/elsewhere/MyHero.lua"}}, std::nullopt},
        {{{"name", "GameLaunch.lua"}}, "GameLaunch.lua"},
        {{{"path", "/x/Other.lua"}}, std::nullopt},
        {json::object(), std::nullopt},
        {{{"path", 12}}, std::nullopt},
    };
    const SourceMap map("");
    for (const auto& c : cases)
        EXPECT_EQ(map.NameOf(c.source, kScripts), c.name) << c.source.dump();
}

TEST(SourceMapTest, ASourceDirectoryGivesPathsElseReferencesGiveThePackageText) {
    Tessel::testing::TempDir dir;
    dir.Write("game/Hero.lua", "return {}\n");
    SourceMap withDir(dir.path().string());
    const json file = withDir.SourceOf("game/Hero.lua");
    EXPECT_EQ(file["path"], (dir.path() / "game" / "Hero.lua").string());
    EXPECT_EQ(withDir.NameOf(file, kScripts), "game/Hero.lua");
    // Not a file there: the package copy through a reference, stable per name.
    const json packaged = withDir.SourceOf("ui/game/Hero.lua");
    ASSERT_TRUE(packaged.contains("sourceReference"));
    EXPECT_EQ(withDir.SourceOf("ui/game/Hero.lua")["sourceReference"], packaged["sourceReference"]);
    EXPECT_EQ(withDir.NameOfReference(packaged["sourceReference"]), "ui/game/Hero.lua");
    EXPECT_EQ(withDir.NameOf({{"sourceReference", packaged["sourceReference"]}}, kScripts),
              "ui/game/Hero.lua");
    EXPECT_EQ(withDir.NameOfReference(99), std::nullopt);
}

TEST(BreakpointsTest, HitConditions) {
    const struct {
        const char* condition;
        int hits;
        bool passes;
    } cases[] = {
        {"3", 2, false},    {"3", 3, true},   {"3", 4, true},    {">=3", 3, true},
        {">3", 3, false},   {"==3", 3, true}, {"==3", 4, false}, {"<3", 2, true},
        {"<=3", 4, false},  {"%2", 4, true},  {"%2", 3, false},  {"%0", 4, false},
        {" > 1 ", 2, true}, {"x", 5, false},  {"", 5, false},    {"3x", 3, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HitConditionPasses(c.condition, c.hits), c.passes)
            << c.condition << " at " << c.hits;
}

TEST(BreakpointsTest, LinesWithCodeIncludeNestedFunctionsAndBreakpointsMoveToThem) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    const std::string text =
        "local a = 1\n"          // 1
        "\n"                     // 2
        "local function f(x)\n"  // 3
        "  -- a comment\n"       // 4
        "  return x + 1\n"       // 5
        "end\n"                  // 6
        "return f\n";            // 7
    std::string error;
    const auto lines = LinesWithCode(L, text, "@t.lua", &error);
    ASSERT_TRUE(lines) << error;
    EXPECT_TRUE(lines->count(1) && lines->count(5) && lines->count(7));
    EXPECT_FALSE(lines->count(2) || lines->count(4));

    Breakpoints breakpoints;
    std::vector<LineBreakpoint> wanted(3);
    wanted[0].requestedLine = 2;
    wanted[1].requestedLine = 4;
    wanted[2].requestedLine = 50;
    const auto placed = breakpoints.Set("t.lua", wanted, lines, "");
    EXPECT_EQ(placed[0].line, *lines->lower_bound(2));
    EXPECT_GT(placed[0].line, 2);
    EXPECT_EQ(placed[1].line, 5);
    EXPECT_TRUE(placed[1].verified);
    EXPECT_FALSE(placed[2].verified);
    EXPECT_TRUE(breakpoints.armed(5));
    EXPECT_FALSE(breakpoints.armed(50));
    EXPECT_NE(breakpoints.Find("t.lua", 5), nullptr);
    EXPECT_EQ(breakpoints.Find("other.lua", 5), nullptr);

    EXPECT_FALSE(LinesWithCode(L, "local = 1", "@bad.lua", &error));
    EXPECT_NE(error.find("bad.lua"), std::string::npos);
    breakpoints.Clear();
    EXPECT_FALSE(breakpoints.armed(5));
    lua_close(L);
}

}  // namespace
}  // namespace script::debug
