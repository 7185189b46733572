#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/ResVersion.h"
#include "core/FileHelper.h"
#include "core/MD5Helper.h"
#include "platform/assets/BundleFile.h"
#include "platform/assets/ImageCodec.h"
#include "tests/launch/Command.h"

namespace Tessel {
namespace {

using testing::Outcome;
using testing::TempDir;

// A tiny valid RIFF/WAVE file: 8-bit mono, four samples.
std::string TinyWav() {
    std::string wav = "RIFF";
    const auto put = [&](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            wav.push_back(static_cast<char>(value >> (8 * i)));
    };
    put(36 + 4, 4);
    wav += "WAVEfmt ";
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(8000, 4);
    put(8000, 4);
    put(1, 2);
    put(8, 2);
    wav += "data";
    put(4, 4);
    wav += std::string("\x80\x90\x70\x80", 4);
    return wav;
}

std::string TinyPng() {
    const engine::RgbaImage image{2, 2, std::vector<std::uint8_t>(16, 200)};
    const std::vector<std::uint8_t> png = engine::EncodePng(image);
    return std::string(png.begin(), png.end());
}

class BundleCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_.Write("src/images/hero.png", TinyPng());
        dir_.Write("src/sounds/hit.wav", TinyWav());
    }
    Outcome Build(const std::string& manifest) {
        dir_.Write("src/bundles.json", manifest);
        return testing::RunTessel(dir_.path(), "bundle build " + Path("src") + " " + Path("out"));
    }
    std::string Path(const std::string& relative) const {
        return (dir_.path() / relative).string();
    }

    TempDir dir_;
};

TEST_F(BundleCommandTest, BuildsBundlesAndTheirConfiguration) {
    const Outcome outcome = Build(R"({
      "version": 7,
      "bundles": {
        "ui/frame": {"file": "ui/frame.ab", "isPackage": false,
                     "assets": [{"name": "frame", "type": "Texture2D", "file": "images/hero.png"}]},
        "ui/hero": {"dependencies": ["ui/frame"],
                    "assets": [{"name": "hero", "type": "Texture2D", "file": "images/hero.png"},
                               {"name": "heroSprite", "type": "Sprite", "json": {"texture": "hero"}},
                               {"name": "hit", "type": "AudioClip", "file": "sounds/hit.wav"}]}
      }})");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;

    const auto config = FileHelper::ReadJsonFile<ResVersion>(Path("out/resconfig.jz"), true);
    ASSERT_TRUE(config.has_value());
    EXPECT_EQ(config->version, 7);
    ASSERT_EQ(config->bundles.size(), 2u);
    const ResInfo& frame = config->bundles.at("ui/frame");
    const ResInfo& hero = config->bundles.at("ui/hero");
    EXPECT_EQ(frame.abName, "ui/frame.ab");
    EXPECT_FALSE(frame.isPackage);
    EXPECT_TRUE(frame.dependencies.empty());
    EXPECT_EQ(hero.abName, "ui/hero");  // the bundle's name when no file is given
    EXPECT_TRUE(hero.isPackage);
    EXPECT_EQ(hero.dependencies, std::vector<std::string>{"ui/frame"});
    EXPECT_EQ(hero.hash, MD5Helper::HashFile(Path("out/ui/hero")));

    auto parsed = engine::BundleFile::ReadFile(Path("out/ui/hero"));
    ASSERT_TRUE(parsed.file.has_value()) << parsed.error;
    std::vector<std::string> entries;
    for (const engine::BundleEntry& entry : parsed.file->entries())
        entries.push_back(entry.name + ":" + entry.type);
    EXPECT_EQ(entries,
              (std::vector<std::string>{"hero:Texture2D", "heroSprite:Sprite", "hit:AudioClip"}));
    const engine::BundleEntry* sprite = parsed.file->Find("heroSprite");
    ASSERT_NE(sprite, nullptr);
    const auto payload = parsed.file->Payload(*sprite);
    EXPECT_EQ(std::string(payload.begin(), payload.end()), R"({"texture":"hero"})");

    const Outcome listed = testing::RunTessel(dir_.path(), "bundle ls " + Path("out/ui/hero"));
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    for (const char* name : {"hero ", "heroSprite ", "hit ", "AudioClip"})
        EXPECT_NE(listed.out.find(name), std::string::npos) << listed.out;
}

struct BadManifest {
    const char* what;
    const char* bundles;
    const char* message;
};

TEST_F(BundleCommandTest, RefusesBadManifestsWithoutWritingAnything) {
    const char* texture = R"([{"name": "t", "type": "Texture2D", "file": "images/hero.png"}])";
    const auto bundle = [&](const std::string& extra) {
        return std::string(R"({"assets": )") + texture + extra + "}";
    };
    const std::string unknownDependency = R"({"a": )" + bundle(R"(, "dependencies": ["b"])") + "}";
    const std::string cycle = R"({"a": )" + bundle(R"(, "dependencies": ["b"])") + R"(, "b": )" +
                              bundle(R"(, "dependencies": ["a"])") + "}";
    const std::string escaping = R"({"a": )" + bundle(R"(, "file": "../outside.ab")") + "}";
    const std::string absolute = R"({"a": )" + bundle(R"(, "file": "/tmp/outside.ab")") + "}";
    const std::string sameFile = R"({"a": )" + bundle(R"(, "file": "x.ab")") + R"(, "b": )" +
                                 bundle(R"(, "file": "x.ab")") + "}";
    const BadManifest cases[] = {
        {"unknown dependency", unknownDependency.c_str(), "unknown dependency \"b\""},
        {"cycle", cycle.c_str(), "cycle"},
        {"file outside OUT", escaping.c_str(), "not a relative path"},
        {"absolute file", absolute.c_str(), "not a relative path"},
        {"two bundles, one file", sameFile.c_str(), "used twice"},
        {"unknown type", R"({"a": {"assets": [{"name": "t", "type": "Mesh", "json": {}}]}})",
         "bundles.\"a\".assets[0] (\"t\").type: unknown type \"Mesh\""},
        {"damaged image",
         R"({"a": {"assets": [{"name": "t", "type": "Texture2D", "file": "sounds/hit.wav"}]}})",
         "bundles.json: bundles.\"a\".assets[0] (\"t\").file: not a readable PNG or JPEG image"},
        {"member of the wrong type", R"({"a": {"isPackage": "yes", "assets": []}})",
         "bundles.json: bundles.\"a\".isPackage: type must be boolean, but is string"},
        {"dependency of the wrong type", R"({"a": {"dependencies": [1], "assets": []}})",
         "bundles.json: bundles.\"a\".dependencies: type must be string, but is number"},
        {"missing source",
         R"({"a": {"assets": [{"name": "t", "type": "AudioClip", "file": "sounds/none.wav"}]}})",
         "cannot read"},
        {"source outside SRC",
         R"({"a": {"assets": [{"name": "t", "type": "TextAsset", "file": "../../etc/passwd"}]}})",
         "not a relative path"},
        {"sprite of a missing texture",
         R"({"a": {"assets": [{"name": "s", "type": "Sprite", "json": {"texture": "t"}}]}})",
         "must name a Texture2D"},
        {"sprite of a sound",
         R"({"a": {"assets": [{"name": "t", "type": "AudioClip", "file": "sounds/hit.wav"},
                              {"name": "s", "type": "Sprite", "json": {"texture": "t"}}]}})",
         "must name a Texture2D"},
        {"no assets", R"({"a": {"assets": []}})", "a bundle needs at least one asset"},
        {"misspelt bundle member", R"({"ui/hero": {"asets": []}})",
         "bundles.json: bundles.\"ui/hero\".asets: unknown member"},
        {"misspelt asset member",
         R"({"a": {"assets": [{"name": "t", "type": "Texture2D", "file": "images/hero.png",
                               "isPackage": false}]}})",
         "bundles.\"a\".assets[0].isPackage: unknown member"},
        {"bundles not an object", R"([1, 2])", "\"bundles\""},
    };
    const Outcome misspeltTop = Build(R"({"version": 1, "bundels": {}, "bundles": {}})");
    EXPECT_EQ(misspeltTop.exitCode, 1);
    EXPECT_NE(misspeltTop.err.find("bundles.json: bundels: unknown member"), std::string::npos)
        << misspeltTop.err;
    for (const BadManifest& bad : cases) {
        const Outcome outcome =
            Build(std::string(R"({"version": 1, "bundles": )") + bad.bundles + "}");
        EXPECT_EQ(outcome.exitCode, 1) << bad.what;
        EXPECT_NE(outcome.err.find(bad.message), std::string::npos)
            << bad.what << ": " << outcome.err;
        EXPECT_FALSE(std::filesystem::exists(Path("out"))) << bad.what;
    }
}

// A refused asset is named by its place and name; its JSON (which may hold a whole
// payload) is not quoted back.
TEST_F(BundleCommandTest, ARefusedAssetIsNamedNotQuoted) {
    const std::string filler(4096, 'x');
    const Outcome outcome =
        Build(R"({"version": 1, "bundles": {"a": {"assets": [{"name": "big", "type": "Prefab",
              "json": {"children": 5, "note": ")" +
              filler + R"("}}]}}})");
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_NE(outcome.err.find("bundles.\"a\".assets[0] (\"big\").json: "), std::string::npos)
        << outcome.err;
    EXPECT_EQ(outcome.err.find(filler), std::string::npos) << outcome.err.size();
    EXPECT_LT(outcome.err.size(), 1000u);
}

TEST_F(BundleCommandTest, ListRefusesAFileThatIsNoBundle) {
    dir_.Write("junk.ab", "TSBN but not really");
    const Outcome outcome = testing::RunTessel(dir_.path(), "bundle ls " + Path("junk.ab"));
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_NE(outcome.err.find("junk.ab"), std::string::npos) << outcome.err;
}

}  // namespace
}  // namespace Tessel
