// tessel test [DIR] [--pattern P] [--junit FILE]: runs the game's tests (*_test.lua under
// DIR/tests, or the files given) with busted inside the real script host. Each file gets
// a fresh engine and a fresh host: every binding, the runtime's base scripts, the game's
// scripts on the module path (DIR/gameres/script, else DIR/scripts, else DIR) and the
// tessel.test helpers. Exit status 0 when every test passed, 1 when any failed or a file
// could not run, 2 on a usage error (including nothing to run).

#include <lua.hpp>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "apps/tessel/Commands.h"
#include "apps/tessel/RunScreenshot.h"
#include "apps/tessel/TestModule.h"
#include "apps/tessel/TestReport.h"
#include "apps/tessel/ToolSupport.h"
#include "assets/AudioManager.h"
#include "assets/RESLoad.h"
#include "assets/WWWFileLoad.h"
#include "core/LuaManager.h"
#include "core/MainThreadRun.h"
#include "platform/assets/ImageCodec.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/java/SdkSimulator.h"
#include "platform/java/SdkSimulatorConfig.h"
#include "platform/render/ImageCompare.h"
#include "platform/script/FileLoader.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputTimelinePlayer.h"
#include "platform/ui/Text.h"
#include "scripts/LuaScript.h"
#include "scripts/LuaScriptLoad.h"

extern "C" {
int luaopen_lfs(lua_State* L);
int luaopen_system_core(lua_State* L);
int luaopen_term_core(lua_State* L);
}

namespace tessel_tool {
namespace {

namespace fs = std::filesystem;

constexpr int kNothingToRunExit = 2;
constexpr const char kSystemLuaDir[] = "/usr/share/lua/5.1";
constexpr const char kTestEntry[] = "function GameStart() end\n";
constexpr const char kSdkObjectName[] = "ZendroBridgeSimulator";

struct TestOptions {
    std::string dir = ".";
    std::vector<std::string> files;
    std::string pattern = "_test";
    std::string junit;
    std::string key;
};

// A name a script asked for that stays inside the directory it is looked up in.
bool IsContained(const std::string& name) {
    const fs::path path(name);
    if (name.empty() || path.is_absolute())
        return false;
    return std::none_of(path.begin(), path.end(),
                        [](const fs::path& part) { return part == ".."; });
}

std::optional<std::string> ReadFileText(const fs::path& path) {
    std::error_code error;
    if (!fs::is_regular_file(path, error))
        return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Every script a test state asks for: the test entry and helpers, the base scripts, the
// game's scripts, the test files by their path and the Lua modules busted is made of.
class TestLoader final : public script::FileLoader {
  public:
    TestLoader(const fs::path& game, std::optional<Tessel::LuaScript> package,
               std::set<std::string> tests)
        : package_(std::move(package)), testFiles_(std::move(tests)) {
        for (const char* sub : {"scripts", ""}) {
            const fs::path dir = sub[0] ? game / sub : game;
            if (fs::is_directory(dir))
                sourceDirs_.push_back(dir);
        }
    }

    std::optional<std::string> ReadFile(const std::string& name) override {
        if (name == Tessel::LuaManager::kEntryScript)
            return kTestEntry;
        if (name == "tessel/test.lua")
            return std::string(kTestModuleSource);
        if (name == "tessel/test/output.lua")
            return std::string(kTestOutputSource);
        if (testFiles_.contains(name))
            return ReadFileText(name);
        if (!IsContained(name))
            return std::nullopt;
        if (name.starts_with("runtime/"))
            if (auto text = ReadFileText(fs::path(TESSEL_SOURCE_RUNTIME_DIR) / name.substr(8)))
                return text;
        if (package_)
            if (auto text = package_->LoadText(name))
                return text;
        for (const fs::path& dir : sourceDirs_)
            if (auto text = ReadFileText(dir / name))
                return text;
        if (auto text = ReadFileText(fs::path(kSystemLuaDir) / name))
            return text;
        // A package's init file: require "busted" reads busted/init.lua.
        if (name.ends_with(".lua"))
            return ReadFileText(fs::path(kSystemLuaDir) / name.substr(0, name.size() - 4) /
                                "init.lua");
        return std::nullopt;
    }

  private:
    std::optional<Tessel::LuaScript> package_;
    std::set<std::string> testFiles_;
    std::vector<fs::path> sourceDirs_;
};

// --- the native side of tessel.test ---

int NativeTick(lua_State* L) {
    const double delta = luaL_checknumber(L, 1);
    engine::Engine::Get().Tick(static_cast<float>(delta));
    return 0;
}

int NativeTime(lua_State* L) {
    lua_pushnumber(L, engine::Time::time());
    return 1;
}

// Runs one input action in the next frame through the UI event system; nil, or what
// went wrong.
int PerformInput(lua_State* L, engine::ui::InputAction action) {
    action.frame = engine::Time::frameCount() + 1;
    engine::SceneObject* object = engine::SceneObject::Create("TestInput");
    auto* player = object->AddComponent<engine::ui::InputTimelinePlayer>(
        std::vector<engine::ui::InputAction>{action});
    engine::Engine::Get().Tick(1.f / 60.f);
    std::string failure = player->firstFailure();
    if (failure.empty() && player->pending() > 0)
        failure = "the input did not run";
    engine::Engine::DestroyImmediate(object);
    if (failure.empty())
        return 0;
    // The frame the player names is the test's own business: "frame 12: Click: ..."
    if (failure.starts_with("frame "))
        if (const auto colon = failure.find(": "); colon != std::string::npos)
            failure.erase(0, colon + 2);
    lua_pushlstring(L, failure.data(), failure.size());
    return 1;
}

int NativeClick(lua_State* L) {
    engine::ui::InputAction click;
    click.kind = engine::ui::InputActionKind::Click;
    click.target = luaL_checkstring(L, 1);
    return PerformInput(L, std::move(click));
}

// drag(path, fromX, fromY, toX, toY, steps): screen points, steps from 1 to 1000.
int NativeDrag(lua_State* L) {
    engine::ui::InputAction drag;
    drag.kind = engine::ui::InputActionKind::Drag;
    drag.target = luaL_checkstring(L, 1);
    drag.from = {static_cast<float>(luaL_checknumber(L, 2)),
                 static_cast<float>(luaL_checknumber(L, 3))};
    drag.to = {static_cast<float>(luaL_checknumber(L, 4)),
               static_cast<float>(luaL_checknumber(L, 5))};
    const lua_Integer steps = luaL_optinteger(L, 6, 1);
    luaL_argcheck(L, steps >= 1 && steps <= 1000, 6, "steps from 1 to 1000");
    drag.steps = static_cast<int>(steps);
    return PerformInput(L, std::move(drag));
}

// The SDK simulator of the file being run: answers on the main thread, in the frame after
// the call, as the defaults say until a test file changes them.
java::SdkSimulatorConfig sdkConfig;

void InstallSdk(java::SdkSimulatorConfig config) {
    for (engine::SceneObject* object : engine::Engine::Get().Objects())
        if (object->name() == kSdkObjectName)
            engine::Engine::DestroyImmediate(object);
    sdkConfig = config;
    java::SdkSimulator::Install(std::move(config));
}

// sdk.answer(method, json): from now on the SDK answers `method` as the JSON says: a
// boolean for the two queries, {"callback": ..., "args": [...]} for a request, null for
// never. Raises what the simulator's configuration refuses.
int NativeSdkAnswer(lua_State* L) {
    const std::string method = luaL_checkstring(L, 1);
    const std::string json = luaL_checkstring(L, 2);
    const bool query = method == "InterstitialIsReady" || method == "RewardAdIsReady";
    java::SdkSimulatorConfig config = sdkConfig;
    if (json == "null" && !query) {
        config.answers.erase(method);
    } else {
        const std::string text = std::string("{\"") + (query ? "queries" : "answers") + "\": {" +
                                 nlohmann::json(method).dump() + ": " + json + "}}";
        try {
            const java::SdkSimulatorConfig change =
                java::SdkSimulatorConfig::Parse(text, "sdk.answer");
            for (const auto& [name, value] : change.queries)
                config.queries[name] = value;
            for (const auto& [name, answer] : change.answers)
                config.answers[name] = answer;
        } catch (const std::exception& error) {
            lua_pushstring(L, error.what());
            return 1;
        }
    }
    InstallSdk(std::move(config));
    return 0;
}

// The game directory of the file being run: screenshot paths are below it.
fs::path gameDir;

// A screenshot path from a test file: relative, below the game directory, without "..".
fs::path SpecImagePath(lua_State* L, int index) {
    const std::string name = luaL_checkstring(L, index);
    if (!IsContained(name))
        luaL_error(L, "%s: a screenshot path is relative to the game directory, without ..",
                   name.c_str());
    return gameDir / name;
}

// Renders the next frame (the UI, at the first canvas's reference resolution).
engine::RgbaImage RenderNextFrame() {
    FrameCapture capture(std::nullopt);
    capture.Want();
    engine::Engine::Get().Tick(1.f / 60.f);
    return capture.frame();
}

// screenshot(path): writes the next frame to the PNG file.
int NativeScreenshot(lua_State* L) {
    const fs::path path = SpecImagePath(L, 1);
    const std::vector<std::uint8_t> png = engine::EncodePng(RenderNextFrame());
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    out.close();
    if (png.empty() || !out)
        return luaL_error(L, "cannot write the screenshot %s", path.string().c_str());
    return 0;
}

// screenshot_matches(reference, tolerance): whether the next frame matches the PNG file
// within the per-channel tolerance; then the number of pixels that differ (-1 when the
// sizes differ).
int NativeScreenshotMatches(lua_State* L) {
    const fs::path path = SpecImagePath(L, 1);
    const int tolerance = static_cast<int>(luaL_optinteger(L, 2, 0));
    const std::optional<std::string> bytes = ReadFileText(path);
    if (!bytes)
        return luaL_error(L, "no reference image %s", path.string().c_str());
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes->data());
    engine::ImageDecodeResult reference = engine::DecodeImage({data, bytes->size()});
    if (!reference.image)
        return luaL_error(L, "%s is not an image", path.string().c_str());
    const engine::render::ImageComparison comparison =
        engine::render::CompareImages(RenderNextFrame(), *reference.image, tolerance);
    lua_pushboolean(L, comparison.matches());
    lua_pushinteger(L, comparison.sameSize ? comparison.differingPixels : -1);
    return 2;
}

int OpenNative(lua_State* L) {
    static const luaL_Reg functions[] = {{"tick", NativeTick},
                                         {"time", NativeTime},
                                         {"click", NativeClick},
                                         {"drag", NativeDrag},
                                         {"sdk_answer", NativeSdkAnswer},
                                         {"screenshot", NativeScreenshot},
                                         {"screenshot_matches", NativeScreenshotMatches},
                                         {nullptr, nullptr}};
    lua_newtable(L);
    luaL_register(L, nullptr, functions);
    return 1;
}

// The script host of a test file: the game's host with the native modules busted needs
// and the helpers' native side.
class TestHost final : public Tessel::LuaManager {
  public:
    void OpenLibs() override {
        LuaManager::OpenLibs();
        script::LuaState& state = *lua();
        state.BeginPreload();
        state.RegisterPreload("lfs", luaopen_lfs);
        state.RegisterPreload("system.core", luaopen_system_core);
        state.RegisterPreload("term.core", luaopen_term_core);
        state.RegisterPreload("tessel.test.native", OpenNative);
        state.EndPreload();
    }
};

// Runs busted on one file in the host's state; the results land in `report`.
constexpr const char kRunBusted[] = R"lua(
local file, output = ...
local exit = {}
os.exit = function(code) error(exit, 0) end
arg = { [0] = "busted", "--output=" .. output, file }
local ok, err = pcall(function() require("busted.runner")({ standalone = false }) end)
if not ok and err ~= exit then error(err, 0) end
)lua";

void RunFile(const std::string& file, const TestOptions& options, TestReport& report) {
    engine::Engine& engine = engine::Engine::Get();
    engine.Reset();
    RegisterEngineComponents();
    std::optional<Tessel::LuaScript> package;
    const fs::path game = fs::absolute(options.dir);
    gameDir = game;
    if (fs::is_regular_file(game / "gameres" / "script"))
        package = ReadPackage((game / "gameres" / "script").string(), ResolveKey(options.key));
    script::FileLoader::Install(
        std::make_shared<TestLoader>(game, std::move(package), std::set<std::string>{file}));
    InstallSdk(java::SdkSimulatorConfig::Default());
    // The services a launched game has, then the host.
    engine::SceneObject* object = engine::SceneObject::Create("TestHost");
    object->AddComponent<Tessel::MainThreadRun>();
    object->AddComponent<Tessel::RESLoad>();
    object->AddComponent<Tessel::WWWFileLoad>();
    engine::SceneObject::Create("AudioManager")->AddComponent<Tessel::AudioManager>();
    auto* host = object->AddComponent<TestHost>();
    engine.Tick(0.f);  // starts the host without moving the clock
    if (host->lua() == nullptr || host->loop() == nullptr) {
        report.FileFailed(file, "the script host did not start");
    } else {
        report.Run(*host->lua(), file, kRunBusted);
    }
    if (Tessel::LuaManager* running = Tessel::LuaManager::Instance())
        running->Close();
    engine.Reset();
    script::FileLoader::Install(nullptr);
}

std::vector<std::string> SpecFiles(const TestOptions& options) {
    std::vector<std::string> files;
    if (!options.files.empty()) {
        for (const std::string& file : options.files)
            files.push_back(fs::absolute(file).lexically_normal().string());
        return files;
    }
    const fs::path tests = fs::absolute(options.dir) / "tests";
    if (!fs::is_directory(tests))
        return files;
    for (const auto& entry : fs::recursive_directory_iterator(tests)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name.ends_with(".lua") &&
            name.find(options.pattern) != std::string::npos)
            files.push_back(entry.path().lexically_normal().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

void RunTests(const TestOptions& options) {
    const std::vector<std::string> files = SpecFiles(options);
    if (files.empty()) {
        std::cerr << "tessel: test: no test files (*" << options.pattern << "*.lua under "
                  << (fs::path(options.dir) / "tests").string() << ")\n";
        throw ExitWithStatus(kNothingToRunExit);
    }
    engine::Log::SetStderrEnabled(false);
    TestReport report;
    for (const std::string& file : files)
        RunFile(file, options, report);
    engine::Log::SetStderrEnabled(true);
    report.PrintTotals(std::cout);
    if (!options.junit.empty())
        report.WriteJUnit(options.junit);
    if (!report.allPassed())
        throw ExitWithStatus(1);
}

}  // namespace

void AddTestCommand(CLI::App& app) {
    auto options = std::make_shared<TestOptions>();
    CLI::App* command =
        app.add_subcommand("test", "Run the game's tests with busted inside the script host");
    command->add_option("DIR", options->dir, "Game directory (default: the working directory)")
        ->check(CLI::ExistingDirectory);
    command->add_option("--file", options->files, "Run these test files instead of DIR/tests")
        ->check(CLI::ExistingFile);
    command
        ->add_option("--pattern", options->pattern,
                     "Run the files under DIR/tests whose name holds this text")
        ->capture_default_str();
    command->add_option("--junit", options->junit, "Also write the results as JUnit XML");
    AddKeyOption(command, options->key);
    command->callback([options] { RunTests(*options); });
}

}  // namespace tessel_tool
