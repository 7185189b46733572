// tessel run SRC_DIR: a source directory is packed and bundled into its cache, rebuilt
// only when a source changed, and runs as its packaged form does.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/assets/ImageCodec.h"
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

// A w x h PNG of one colour.
std::string PlainPng(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    engine::RgbaImage image{width, height, {}};
    for (int i = 0; i < width * height; ++i)
        image.rgba.insert(image.rgba.end(), {r, g, b, 255});
    const std::vector<std::uint8_t> png = engine::EncodePng(image);
    return {png.begin(), png.end()};
}

// An 8-bit mono WAV at 8000 Hz of `frames` samples.
std::string SilentWav(std::uint32_t frames) {
    std::string wav = "RIFF";
    const auto put = [&](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            wav.push_back(static_cast<char>(value >> (8 * i)));
    };
    put(36 + frames, 4);
    wav += "WAVEfmt ";
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(8000, 4);
    put(8000, 4);
    put(1, 2);
    put(8, 2);
    wav += "data";
    put(frames, 4);
    wav += std::string(frames, '\x80');
    return wav;
}

// The game shows the sprite "pic" over the whole screen and loops the clip "tone"; in
// frame 5 it overwrites their files with next.png and next.wav, and in frame 45 (after
// the watch looked again in frame 30) reports what the objects it held since frame 1 hold.
constexpr const char kSwappedGame[] = R"(local res = Tessel.RESLoad.Instance
function GameStart()
  local bundle = res:Load("ui/art")
  local sprite = bundle:LoadAsset("pic", Engine.Sprite)
  local clip = bundle:LoadAsset("tone", Engine.AudioClip)
  local canvas = Engine.SceneObject.New("Canvas")
  canvas:AddComponent(Engine.UI.Canvas)
  local picture = Engine.SceneObject.New("Picture")
  picture.transform:SetParent(canvas.transform)
  local rect = picture:AddComponent(Engine.UI.RectTransform)
  rect.anchorMin, rect.anchorMax = Vector2.New(0, 0), Vector2.New(1, 1)
  rect.sizeDelta = Vector2.New(0, 0)
  local image = picture:AddComponent(Engine.UI.Image)
  image.sprite = sprite
  local source = Engine.SceneObject.New("Speaker"):AddComponent(Engine.AudioSource)
  source.loop = true
  source.clip = clip
  source:Play()
  local function copy(from, to)
    local data = assert(io.open(arg[1] .. "/" .. from, "rb")):read("*a")
    local out = assert(io.open(arg[1] .. "/" .. to, "wb"))
    out:write(data)
    out:close()
  end
  local frames = 0
  UpdateBeat:Add(function()
    frames = frames + 1
    if frames == 5 then
      copy("next.png", "pic.png")
      copy("next.wav", "tone.wav")
    elseif frames == 45 then
      print(string.format("texture %dx%d, sprite %gx%g, same sprite %s, clip %d frames, " ..
        "playing %s, restarted %s", sprite.texture.width, sprite.texture.height,
        sprite.rect.width, sprite.rect.height, tostring(image.sprite == sprite), clip.samples,
        tostring(source.isPlaying), tostring(source.time < 0.5)))
    end
  end)
end
)";

TEST(RunSourcesTest, AWatchedRunSwapsChangedTexturesSpritesAndClipsInPlace) {
    TempDir dir;
    const fs::path source = dir.path() / "src";
    dir.Write("src/GameLaunch.lua", kSwappedGame);
    dir.Write("src/pic.png", PlainPng(1, 1, 255, 0, 0));
    dir.Write("src/next.png", PlainPng(2, 2, 0, 0, 255));
    dir.Write("src/tone.wav", SilentWav(8000));
    dir.Write("src/next.wav", SilentWav(16000));
    dir.Write("src/bundles.json", R"({"bundles": {"ui/art": {"assets": [
        {"name": "pic_texture", "type": "Texture2D", "file": "pic.png"},
        {"name": "pic", "type": "Sprite", "json": {"texture": "pic_texture"}},
        {"name": "tone", "type": "AudioClip", "file": "tone.wav"}]}}})");
    const fs::path shot = dir.path() / "shot.png";
    const Outcome run = testing::RunTessel(
        dir.path(), "run " + source.string() + " --watch --fast --frames 60 --cache " +
                        (dir.path() / "cache").string() + " --persistent " +
                        (dir.path() / "p").string() + " --screenshot " + shot.string() +
                        " --at 3,50 --size 16x8 -- " + source.string());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("rebuilt the bundles: 3 loaded textures, sprites and clips swapped"),
              std::string::npos)
        << run.out;
    // A 1 s clip that had not been started over would be 0.73 s in by frame 45.
    EXPECT_NE(run.out.find("texture 2x2, sprite 2x2, same sprite true, clip 16000 frames, "
                           "playing true, restarted true"),
              std::string::npos)
        << run.out;
    const std::pair<const char*, std::uint8_t> shots[] = {{"shot-3.png", 0}, {"shot-50.png", 255}};
    for (const auto& [name, blue] : shots) {
        SCOPED_TRACE(name);
        std::ifstream in(dir.path() / name, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        const engine::ImageDecodeResult image = engine::DecodeImage(bytes);
        ASSERT_TRUE(image.image);
        const std::size_t centre = (4 * 16 + 8) * 4;
        EXPECT_EQ(image.image->rgba[centre + 0], 255 - blue);
        EXPECT_EQ(image.image->rgba[centre + 2], blue);
    }
}

}  // namespace
}  // namespace Tessel
