// tessel run SRC_DIR: a source directory is packed and bundled into its cache, rebuilt
// only when a source changed, and runs as its packaged form does.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/launch/Command.h"
#include "tests/scripts/ScriptFixtures.h"

namespace Tessel {
namespace {

namespace fs = std::filesystem;
using testing::Outcome;
using testing::TempDir;

// The output with every occurrence of `path` written as `name`.
std::string Replace(std::string text, const std::string& path, const std::string& name) {
    for (std::size_t at = text.find(path); at != std::string::npos;
         at = text.find(path, at + name.size()))
        text.replace(at, path.size(), name);
    return text;
}

// The example's scripts and generated asset sources in one source directory.
fs::path ExampleSources(const TempDir& dir) {
    const fs::path source = dir.path() / "src";
    fs::create_directories(source);
    const auto options = fs::copy_options::recursive | fs::copy_options::overwrite_existing;
    fs::copy(TESSEL_EXAMPLE_SCRIPTS_DIR, source, options);
    fs::copy(TESSEL_EXAMPLE_ASSET_SRC_DIR, source, options);
    return source;
}

TEST(RunSourcesTest, ExampleSourcesLogWhatThePackagedGameLogs) {
    TempDir dir;
    const fs::path source = ExampleSources(dir);
    const fs::path cache = dir.path() / "cache";
    const std::string frames = " --fast --frames 3000 --persistent ";
    const Outcome packaged =
        testing::RunTessel(dir.path(), std::string("run ") + TESSEL_EXAMPLE_GAME_DIR + frames +
                                           (dir.path() / "p1").string());
    const Outcome fromSources = testing::RunTessel(dir.path(), "run " + source.string() + frames +
                                                                   (dir.path() / "p2").string() +
                                                                   " --cache " + cache.string());
    ASSERT_EQ(packaged.exitCode, 0) << packaged.err;
    ASSERT_EQ(fromSources.exitCode, 0) << fromSources.err;
    EXPECT_EQ(fromSources.err, packaged.err);
    const std::string built =
        "tessel: built " + source.string() + " into " + (cache / "game").string() + "\n";
    ASSERT_TRUE(fromSources.out.starts_with(built)) << fromSources.out;
    EXPECT_EQ(
        Replace(Replace(fromSources.out.substr(built.size()), (cache / "game").string(), "GAME"),
                (dir.path() / "p2").string(), "PERSISTENT"),
        Replace(Replace(packaged.out, TESSEL_EXAMPLE_GAME_DIR, "GAME"),
                (dir.path() / "p1").string(), "PERSISTENT"));
    EXPECT_NE(packaged.out.find("strike 4: stone golem has 0 hit points left"), std::string::npos);
}

// Each step runs the source directory after changing it (or not): whether the cache was
// built again, and what the game printed.
TEST(RunSourcesTest, CacheIsRebuiltOnlyWhenASourceChanged) {
    TempDir dir;
    const fs::path source = dir.path() / "src";
    const auto game = [](const std::string& word) {
        return "function GameStart() print('says " + word +
               "', arg[0]) Engine.Application.Quit() end\n";
    };
    struct Step {
        const char* what;
        std::string file;  // written before the run; "" writes nothing
        std::string text;
        bool built;
        const char* says;
    };
    const Step steps[] = {
        {"first run", "GameLaunch.lua", game("one"), true, "says one"},
        {"nothing changed", "", "", false, "says one"},
        {"the entry script changed", "GameLaunch.lua", game("two"), true, "says two"},
        {"a file beside it appeared", "notes.txt", "todo", true, "says two"},
        {"nothing changed again", "", "", false, "says two"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (!step.file.empty())
            dir.Write("src/" + step.file, step.text);
        // The cache lies inside the sources: its own files are no change of theirs.
        const Outcome run = testing::RunTessel(
            dir.path(), "run " + source.string() + " --fast --frames 10 --persistent " +
                            (dir.path() / "p").string() + " --cache " +
                            (source / ".cache").string());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out.starts_with("tessel: built "), step.built) << run.out;
        // arg[0] names the source directory, not the cache.
        EXPECT_NE(run.out.find(std::string(step.says) + "\t" + source.string() + "\n"),
                  std::string::npos)
            << run.out;
    }
}

// What is wrong with the source directory or the options is said, and a failed build
// leaves nothing that a later run would take as built.
TEST(RunSourcesTest, FaultsAreNamedAndAFailedBuildIsRetried) {
    TempDir dir;
    const std::string cache = " --cache " + (dir.path() / "cache").string();
    const std::string persistent = " --persistent " + (dir.path() / "p").string();
    dir.Write("bad/GameLaunch.lua", "function GameStart( print('x') end\n");
    dir.Write("manifest/GameLaunch.lua", "function GameStart() Engine.Application.Quit() end\n");
    dir.Write("manifest/bundles.json", R"({"bundles": {"ui/a": {"asets": []}}})");
    dir.Write("packaged/gameres/script", "");
    struct Case {
        const char* what;
        std::string arguments;
        const char* error;
    };
    const Case cases[] = {
        {"a syntax error", "run " + (dir.path() / "bad").string() + cache + persistent,
         "GameLaunch.lua:1: ')' expected"},
        {"the same syntax error again: not taken as built",
         "run " + (dir.path() / "bad").string() + cache + persistent,
         "GameLaunch.lua:1: ')' expected"},
        {"a bad bundles.json", "run " + (dir.path() / "manifest").string() + cache + persistent,
         "tessel: bundles.json: bundles.\"ui/a\".asets: unknown member"},
        {"a bare --watch on a packaged game",
         "run " + (dir.path() / "packaged").string() + " --watch" + persistent,
         "tessel: --watch needs the source directory when DIR is a packaged game"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome run = testing::RunTessel(dir.path(), c.arguments);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    }
}

// A 1x1 PNG: enough for the texture decoder.
constexpr unsigned char kPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
    0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
    0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x44, 0x41, 0x54, 0x78,
    0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x00, 0x05, 0x00, 0x01, 0xff, 0x89, 0x99,
    0x3d, 0x1d, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// The game rewrites its own bundles.json (arg[1] is the source directory) in frame 5 and
// loads the bundle "ui/" .. arg[2] in frame 60, after the watch has looked again.
constexpr const char kRewritingGame[] = R"(local res = Tessel.RESLoad.Instance
function GameStart()
  local frames = 0
  UpdateBeat:Add(function()
    frames = frames + 1
    if frames == 5 then
      local manifest = assert(io.open(arg[1] .. "/bundles.json", "w"))
      manifest:write(assert(io.open(arg[1] .. "/next.json")):read("*a"))
      manifest:close()
    elseif frames == 60 then
      local bundle = res:Load("ui/" .. arg[2])
      print("loaded:", bundle ~= nil and bundle:LoadAsset(arg[2]) ~= nil)
      Engine.Application.Quit()
    end
  end)
end
)";

TEST(RunSourcesTest, AWatchedSourceRunRebuildsItsBundlesWhenTheirSourcesChange) {
    const std::string bundleA =
        R"("ui/a": {"assets": [{"name": "a", "type": "Texture2D", "file": "a.png"}]})";
    struct Case {
        const char* what;
        std::string next;  // the bundles.json the game writes
        const char* load;  // the bundle (and asset) it then loads
        const char* says;
        const char* error;  // "" for none
    };
    const Case cases[] = {
        {"a bundle added",
         "{\"bundles\": {" + bundleA +
             R"(, "ui/b": {"assets": [{"name": "b", "type": "Texture2D", "file": "a.png"}]}}})",
         "b", "loaded:\ttrue", ""},
        {"a refused manifest changes nothing", "{\"bundles\": {\"ui/a\": {\"asets\": []}}}", "a",
         "loaded:\ttrue",
         "tessel: error: bundles not rebuilt: bundles.json: bundles.\"ui/a\".asets: unknown "
         "member\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path source = dir.path() / "src";
        dir.Write("src/GameLaunch.lua", kRewritingGame);
        dir.Write("src/a.png", std::string(reinterpret_cast<const char*>(kPng), sizeof kPng));
        dir.Write("src/bundles.json", "{\"bundles\": {" + bundleA + "}}");
        dir.Write("src/next.json", c.next);
        const Outcome run = testing::RunTessel(
            dir.path(), "run " + source.string() + " --watch --fast --frames 100 --cache " +
                            (dir.path() / "cache").string() + " --persistent " +
                            (dir.path() / "p").string() + " -- " + source.string() + " " + c.load);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
        if (*c.error == '\0')
            EXPECT_NE(run.out.find("rebuilt the bundles"), std::string::npos) << run.out;
        else
            EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    }
}

}  // namespace
}  // namespace Tessel
