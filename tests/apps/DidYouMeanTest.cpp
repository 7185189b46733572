// A name that does not exist (a bundle, an asset, a component type, an input target) is
// answered with one warning carrying the calling script line and the nearest existing
// names; an asset asked for under the wrong type says which type it has.

#include <gtest/gtest.h>

#include <string>

#include "tests/launch/Command.h"
#include "tests/scripts/ScriptFixtures.h"

namespace Tessel {
namespace {

using testing::Outcome;
using testing::TempDir;

// A 1x1 PNG: enough for the texture decoder.
constexpr unsigned char kPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
    0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
    0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x44, 0x41, 0x54, 0x78,
    0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x00, 0x05, 0x00, 0x01, 0xff, 0x89, 0x99,
    0x3d, 0x1d, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

constexpr const char kManifest[] = R"({"bundles": {"ui/hero": {"assets": [
  {"name": "hero_texture", "type": "Texture2D", "file": "hero.png"},
  {"name": "hero", "type": "Sprite", "json": {"texture": "hero_texture"}}]}}})";

// Each faulty line of the game has its own line number, which the warning must name.
constexpr const char kGame[] = R"(local res = Tessel.RESLoad.Instance
function GameStart()
  local go = Engine.SceneObject.New("Hero")
  go:AddComponent("UI.Buton")
  local missing = res:Load("ui/heor")
  res:AsyncLoad("ui/heroo", function() end)
  local hero = res:Load("ui/hero")
  hero:LoadAsset("hero_textur")
  hero:LoadAsset("hero", "Engine.Texture2D")
  local found = hero:LoadAsset("hero", "Engine.Sprite")
  print("sprite found:", found ~= nil, "missing bundle:", missing == nil)
  local canvas = Engine.SceneObject.New("Canvas")
  canvas:AddComponent(Engine.UI.Canvas)
  local button = Engine.SceneObject.New("Start")
  button.transform:SetParent(canvas.transform)
end
)";

TEST(DidYouMeanTest, MissingNamesAreAnsweredWithTheCallerAndTheNearestNames) {
    TempDir dir;
    dir.Write("src/GameLaunch.lua", kGame);
    dir.Write("src/bundles.json", kManifest);
    dir.Write("src/hero.png", std::string(reinterpret_cast<const char*>(kPng), sizeof kPng));
    dir.Write("input.json", R"({"actions": [{"frame": 5, "action": "Click",
                                             "target": "Canvas/Strat"}]})");
    const Outcome run = testing::RunTessel(
        dir.path(), "run " + (dir.path() / "src").string() + " --fast --frames 10 --cache " +
                        (dir.path() / "cache").string() + " --persistent " +
                        (dir.path() / "p").string() + " --input-lenient --input " +
                        (dir.path() / "input.json").string());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const char* expected[] = {
        "tessel: warning: GameLaunch.lua:4: Cannot add a component of type 'UI.Buton' to "
        "'Hero': the type is not registered or cannot be made without arguments (did you "
        "mean \"UI.Button\"?)\n",
        "tessel: warning: GameLaunch.lua:5: no bundle \"ui/heor\" in the resource "
        "configuration (did you mean \"ui/hero\"?)\n",
        "tessel: warning: GameLaunch.lua:6: no bundle \"ui/heroo\" in the resource "
        "configuration (did you mean \"ui/hero\"?)\n",
        "tessel: warning: GameLaunch.lua:8: LoadAsset: \"hero_textur\" in ui/hero: no such "
        "asset (did you mean \"hero_texture\"?)\n",
        "tessel: warning: GameLaunch.lua:9: LoadAsset: \"hero\" in ui/hero is a Sprite, not a "
        "Texture2D\n",
        "tessel: error: input timeline: frame 5: Click: no active object at \"Canvas/Strat\" "
        "(did you mean \"Canvas/Start\"?)\n",
    };
    for (const char* line : expected)
        EXPECT_NE(run.err.find(line), std::string::npos) << line << "\n" << run.err;
    // The Part's own error line stays in front of the suggestion.
    EXPECT_NE(run.err.find("Load Error . Can not find asset name is :ui/heor"), std::string::npos);
    EXPECT_NE(run.out.find("sprite found:\ttrue\tmissing bundle:\ttrue"), std::string::npos)
        << run.out;
    // A name that is found warns of nothing.
    EXPECT_EQ(run.err.find("\"hero\" in ui/hero: no such asset"), std::string::npos);
}

}  // namespace
}  // namespace Tessel
