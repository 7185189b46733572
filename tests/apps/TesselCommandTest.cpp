#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include <lua.hpp>

#include "platform/engine/Application.h"
#include "scripts/LuaScriptLoad.h"
#include "tests/scripts/ScriptFixtures.h"

namespace Tessel {
namespace {

using testing::MakePackage;
using testing::TempDir;

struct Outcome {
    int exitCode;
    std::string out;
    std::string err;
};

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Runs the tool with the arguments (and environment assignments in front, if any).
class TesselCommandTest : public ::testing::Test {
  protected:
    Outcome Run(const std::string& arguments, const std::string& environment = "") {
        const auto out = dir_.path() / "stdout";
        const auto err = dir_.path() / "stderr";
        const std::string command = "env -u TESSEL_SCRIPT_KEY " + environment + " " + TESSEL_CLI +
                                    " " + arguments + " >" + out.string() + " 2>" + err.string();
        const int status = std::system(command.c_str());
        return {WEXITSTATUS(status), ReadText(out), ReadText(err)};
    }
    std::string Path(const std::string& relative) const {
        return (dir_.path() / relative).string();
    }

    TempDir dir_;
};

TEST_F(TesselCommandTest, PackedDirectoryReadsBackThroughTheLoader) {
    const struct {
        const char* file;
        const char* source;
    } scripts[] = {
        {"GameLaunch.lua", "function GameStart() end"},
        {"net/socket/client.lua", "return { connect = true }"},
        {"empty.lua", ""},
    };
    for (const auto& s : scripts) {
        dir_.Write(std::string("src/") + s.file, s.source);
    }
    dir_.Write("src/notes.txt", "not packed");
    const Outcome packed =
        Run("pack " + Path("src") + " " + Path("data/gameres/script") + " --version 12");
    ASSERT_EQ(packed.exitCode, 0) << packed.err;
    EXPECT_EQ(packed.err, "");  // no progress bar in a pipe
    EXPECT_NE(packed.out.find("version 12"), std::string::npos) << packed.out;

    engine::Application::SetDataPaths(Path("nowhere"), Path("data"));
    const auto loader = LuaScriptLoad::Create();
    loader->LoadScript();
    EXPECT_EQ(loader->GetLuaScript().scriptVersion(), 12);
    for (const auto& s : scripts) {
        std::string module = s.file;
        module.resize(module.size() - 4);  // as require asks for it
        EXPECT_EQ(loader->ReadFile(module), s.source) << s.file;
    }
    const std::string runtimeDir = std::string(std::getenv("TESSEL_SOURCE_DIR")) + "/runtime/";
    EXPECT_EQ(loader->ReadFile("runtime/Events.lua"), ReadText(runtimeDir + "Events.lua"));
    EXPECT_FALSE(loader->ReadFile("notes.txt").has_value());
    script::FileLoader::Install(nullptr);
}

TEST_F(TesselCommandTest, FailuresExitNonZeroWithOneLine) {
    MakePackage({{"a.lua", "A"}}, 2).SaveToFile(Path("v2.pkg"));
    LuaScript unsafe;
    unsafe.AddScript("../escaped.lua", testing::ToBytes("x"));
    unsafe.SaveToFile(Path("unsafe.pkg"));
    const struct {
        std::string arguments;
        std::string expectedError;
    } cases[] = {
        {"inspect " + Path("v2.pkg") + " --key wrong-key-123456",
         "tessel: the package cannot be deciphered: " + Path("v2.pkg") + "\n"},
        {"inspect " + Path("missing.pkg"),
         "tessel: no package file at " + Path("missing.pkg") + "\n"},
        {"patch apply " + Path("v2.pkg") + " " + Path("v2.pkg") + " " + Path("out.pkg"),
         "tessel: error: Script Merge Error! ScriptVersion=2 PatchVersion=2\n"
         "tessel: the patch was not applied: its version (2) must be higher than the "
         "package's (2); make the patch from a newer package (tessel pack --version N)\n"},
        {"unpack " + Path("unsafe.pkg") + " " + Path("unpacked"),
         "tessel: the package holds an unsafe name: ../escaped.lua\n"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = Run(c.arguments);
        EXPECT_NE(outcome.exitCode, 0) << c.arguments;
        EXPECT_EQ(outcome.err, c.expectedError) << c.arguments;
    }
    EXPECT_FALSE(std::filesystem::exists(Path("escaped.lua")));
    EXPECT_FALSE(std::filesystem::exists(Path("out.pkg")));

    const std::string incomplete[] = {
        "", "frobnicate", "pack", "pack " + Path("no-such-dir") + " x", "patch", "patch make a b"};
    for (const std::string& arguments : incomplete) {
        EXPECT_NE(Run(arguments).exitCode, 0) << arguments;
    }
}

TEST_F(TesselCommandTest, CommandLineErrorsAreOneLineWithStatusTwo) {
    const std::string dir = dir_.path().string();
    const struct {
        std::string arguments;
        std::string expectedError;
    } cases[] = {
        {"",
         "tessel: a command is needed: pack, unpack, inspect, patch, run, bundle, stubs, profile, "
         "test, check, update, new\n"},
        {"frobnicate",
         "tessel: unknown command \"frobnicate\"; the commands are: pack, unpack, inspect, "
         "patch, run, bundle, stubs, profile, test, check, update, new\n"},
        {"bundle frob", "tessel: unknown command \"bundle frob\"; the commands are: build, ls\n"},
        {"patch", "tessel: a command is needed after \"patch\": make, apply\n"},
        {"run " + dir + " --frames abc",
         "tessel: --frames: expected a whole number, got \"abc\"\n"},
        {"run " + dir + " --frames -1", "tessel: --frames: expected a whole number, got \"-1\"\n"},
        {"run " + dir + " --fps fast", "tessel: --fps: expected a number, got \"fast\"\n"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = Run(c.arguments);
        EXPECT_EQ(outcome.exitCode, 2) << c.arguments;
        EXPECT_EQ(outcome.err, c.expectedError) << c.arguments;
    }
    // A parse error of CLI11's own is one line too.
    const Outcome unknownOption = Run("pack --frob");
    EXPECT_EQ(unknownOption.exitCode, 2);
    EXPECT_EQ(std::count(unknownOption.err.begin(), unknownOption.err.end(), '\n'), 1)
        << unknownOption.err;
    EXPECT_TRUE(unknownOption.err.starts_with("tessel: ")) << unknownOption.err;

    const Outcome version = Run("--version");
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.starts_with("tessel ")) << version.out;
}

TEST_F(TesselCommandTest, PackRefusesScriptsThatDoNotCompileWithTheirPlace) {
    dir_.Write("src/GameLaunch.lua", "function GameStart() end");
    dir_.Write("src/ui/menu.lua", "local menu = {}\nfunction menu.Open()\n  x = = 1\nend\n");
    dir_.Write("src/broken.lua", "local\n");
    const Outcome outcome = Run("pack " + Path("src") + " " + Path("out.pkg"));
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_NE(outcome.err.find("tessel: error: " + Path("src") + "/ui/menu.lua:3: "),
              std::string::npos)
        << outcome.err;
    EXPECT_NE(outcome.err.find("tessel: error: " + Path("src") + "/broken.lua:2: "),
              std::string::npos)
        << outcome.err;
    EXPECT_NE(outcome.err.find("2 scripts do not compile"), std::string::npos) << outcome.err;
    EXPECT_FALSE(std::filesystem::exists(Path("out.pkg")));
    // Compiled, not run: a script that would fail when run is packed.
    dir_.Write("src/ui/menu.lua", "error('only when run')");
    dir_.Write("src/broken.lua", "return nil + 1");
    EXPECT_EQ(Run("pack " + Path("src") + " " + Path("out.pkg")).exitCode, 0);
}

TEST_F(TesselCommandTest, PackNamesMistakesInTheScriptNames) {
    const struct {
        const char* file;
        int exitCode;
        const char* message;  // empty: stderr stays empty
    } cases[] = {
        {"GameLaunch.lua", 0, ""},
        {"Main.lua", 0, "tessel: warning: the package has no GameLaunch.lua"},
        {"gameLaunch.lua", 0, "(rename gameLaunch.lua to GameLaunch.lua"},
        {"runtime/Events.lua", 1, "has the name of the runtime's base script runtime/Events.lua"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(Path("src"));
        dir_.Write(std::string("src/") + c.file, "return 1");
        const Outcome outcome = Run("pack " + Path("src") + " " + Path("out.pkg"));
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.file;
        if (*c.message == '\0')
            EXPECT_EQ(outcome.err, "") << c.file;
        else
            EXPECT_NE(outcome.err.find(c.message), std::string::npos)
                << c.file << ": " << outcome.err;
    }
}

// A key that is not 16 printable ASCII characters is refused, from either source and by
// every command, and nothing is written.
TEST_F(TesselCommandTest, KeysOfTheWrongShapeAreRefused) {
    dir_.Write("src/a.lua", "return 1");
    MakePackage({{"a.lua", "A"}}).SaveToFile(Path("p.pkg"));
    const struct {
        std::string key;  // as the shell is to expand it
        std::string problem;
    } keys[] = {
        {"short", "it has 5 bytes"},
        {"seventeen-chars-x", "it has 17 bytes"},
        {"tessel-development-key", "it has 22 bytes"},
        {"\"$(printf 'sixteen\\tchars-ab')\"", "it has 16 bytes, not all printable ASCII"},
    };
    const std::string commands[] = {
        "pack " + Path("src") + " " + Path("out.pkg"),
        "unpack " + Path("p.pkg") + " " + Path("out"),
        "inspect " + Path("p.pkg"),
        "patch make " + Path("p.pkg") + " " + Path("p.pkg") + " " + Path("out.pkg"),
    };
    for (const auto& k : keys) {
        for (const std::string& command : commands) {
            const std::string fromOption = command + " --key " + k.key;
            Outcome outcome = Run(fromOption);
            EXPECT_NE(outcome.exitCode, 0) << fromOption;
            EXPECT_NE(outcome.err.find("the script key from --key must be 16 printable ASCII "
                                       "characters (" +
                                       k.problem + ")"),
                      std::string::npos)
                << fromOption << ": " << outcome.err;
            outcome = Run(command, "TESSEL_SCRIPT_KEY=" + k.key);
            EXPECT_NE(outcome.exitCode, 0) << command;
            EXPECT_NE(outcome.err.find("the script key from TESSEL_SCRIPT_KEY must be"),
                      std::string::npos)
                << command << ": " << outcome.err;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(Path("out.pkg")));
    EXPECT_FALSE(std::filesystem::exists(Path("out")));
}

TEST_F(TesselCommandTest, EverySubcommandHasHelp) {
    for (const char* command : {"pack", "unpack", "inspect", "patch", "patch make", "patch apply",
                                "stubs", "profile summary", "test"}) {
        const Outcome outcome = Run(std::string(command) + " --help");
        EXPECT_EQ(outcome.exitCode, 0) << command;
        EXPECT_NE(outcome.out.find("Usage"), std::string::npos) << command;
    }
}

// The stubs of the whole bound surface compile as Lua, and the committed API reference is
// the one the bindings give.
TEST_F(TesselCommandTest, StubsOfEveryBindingParseAndTheApiReferenceIsCurrent) {
    const Outcome outcome = Run("stubs " + Path("stubs") + " --api " + Path("api.md"));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    lua_State* L = luaL_newstate();
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(Path("stubs"))) {
        const std::string text = ReadText(entry.path());
        files.push_back(entry.path().filename().string());
        EXPECT_EQ(luaL_loadbuffer(L, text.data(), text.size(), files.back().c_str()), 0)
            << lua_tostring(L, -1);
        lua_settop(L, 0);
    }
    lua_close(L);
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{
                         "Engine.lua", "Globals.lua", "Runtime.lua", "System.lua", "Tessel.lua",
                         "bit.lua", "cjson.lua", "cjson.safe.lua", "lpeg.lua", "pb.lua",
                         "protobuf.c.lua", "socket.core.lua", "sproto.core.lua"}));
    const std::string committed =
        ReadText(std::string(std::getenv("TESSEL_SOURCE_DIR")) + "/docs/api.md");
    EXPECT_TRUE(ReadText(Path("api.md")) == committed)
        << "docs/api.md differs from the bindings; regenerate it with tools/api-doc.sh";
}

TEST_F(TesselCommandTest, KeyComesFromOptionThenEnvironment) {
    dir_.Write("src/a.lua", "return 'A'");
    ASSERT_EQ(Run("pack " + Path("src") + " " + Path("k.pkg"), "TESSEL_SCRIPT_KEY=own-key-abcdefgh")
                  .exitCode,
              0);
    EXPECT_NE(Run("inspect " + Path("k.pkg")).exitCode, 0);
    EXPECT_EQ(Run("inspect " + Path("k.pkg") + " --key own-key-abcdefgh").exitCode, 0);
    EXPECT_EQ(Run("inspect " + Path("k.pkg"), "TESSEL_SCRIPT_KEY=own-key-abcdefgh").exitCode, 0);
}

// A package entry of 0 bytes is an empty module: unpack writes it as an empty file, so
// packing the directory again keeps the module.
TEST_F(TesselCommandTest, UnpackWritesEntriesOfZeroBytesAsEmptyFiles) {
    // The only 0-byte entries LuaScript writes are the markers of a patch.
    LuaScript::MakePatch(MakePackage({{"empty.lua", "return 1"}, {"dir/a.lua", "return 1"}}),
                         MakePackage({{"dir/a.lua", "return 2"}}, 2))
        .SaveToFile(Path("zero.pkg"));
    const Outcome unpacked = Run("unpack " + Path("zero.pkg") + " " + Path("out"));
    ASSERT_EQ(unpacked.exitCode, 0) << unpacked.err;
    ASSERT_TRUE(std::filesystem::is_regular_file(Path("out/empty.lua")));
    EXPECT_EQ(std::filesystem::file_size(Path("out/empty.lua")), 0u);
    EXPECT_EQ(ReadText(Path("out/dir/a.lua")), "return 2");

    const Outcome packed = Run("pack " + Path("out") + " " + Path("again.pkg"));
    ASSERT_EQ(packed.exitCode, 0) << packed.err;
    const auto again = LuaScript::CreataFrom(Path("again.pkg"));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Load("empty.lua"), LuaScript::Bytes{});
}

TEST_F(TesselCommandTest, PatchMakeAndApplyTurnOldIntoNew) {
    const LuaScript oldZip =
        MakePackage({{"keep.lua", "K"}, {"gone.lua", "G"}, {"edit.lua", "1"}}, 1);
    const LuaScript newZip =
        MakePackage({{"keep.lua", "K"}, {"edit.lua", "22"}, {"new.lua", "N"}}, 2);
    oldZip.SaveToFile(Path("old.pkg"));
    newZip.SaveToFile(Path("new.pkg"));

    const Outcome made =
        Run("patch make " + Path("old.pkg") + " " + Path("new.pkg") + " " + Path("patch.pkg"));
    ASSERT_EQ(made.exitCode, 0) << made.err;
    EXPECT_EQ(made.out, "MakePatch version=2\n+edit.lua size=2\n+new.lua size=1\n-gone.lua\n");

    const Outcome applied =
        Run("patch apply " + Path("old.pkg") + " " + Path("patch.pkg") + " " + Path("merged.pkg"));
    ASSERT_EQ(applied.exitCode, 0) << applied.err;
    // A patch read from its file lists its entries by name.
    EXPECT_EQ(applied.out, "合并补丁 version=2\n+edit.lua size=2\n-gone.lua\n+new.lua size=1\n");
    const auto merged = LuaScript::CreataFrom(Path("merged.pkg"));
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(merged->fileDict(), newZip.fileDict());
    EXPECT_EQ(merged->scriptVersion(), 2);

    const Outcome unpacked = Run("unpack " + Path("merged.pkg") + " " + Path("unpacked"));
    ASSERT_EQ(unpacked.exitCode, 0) << unpacked.err;
    EXPECT_EQ(ReadText(Path("unpacked/edit.lua")), "22");
    EXPECT_EQ(ReadText(Path("unpacked/new.lua")), "N");
}

}  // namespace
}  // namespace Tessel
