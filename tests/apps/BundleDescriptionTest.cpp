// tessel bundle build reads sprite, prefab and scene descriptions member by member: a
// member, component type or property the engine would ignore is refused with its path,
// the line it is on and the nearest known name; a good description builds.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/launch/Command.h"
#include "tests/scripts/ScriptFixtures.h"

namespace Tessel {
namespace {

using testing::Outcome;
using testing::TempDir;

// One bundle with a texture and the described asset; `asset` is its JSON text, on the
// manifest's line 5.
std::string Manifest(const std::string& asset) {
    return "{\"bundles\": {\n"
           "  \"ui/hero\": {\"assets\": [\n"
           "    {\"name\": \"tex\", \"type\": \"Texture2D\", \"file\": \"tex.png\"},\n"
           "    {\"name\": \"hero\",\n" +
           asset + "}\n  ]}\n}}\n";
}

// A 1x1 PNG: enough for the texture decoder.
constexpr unsigned char kPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
    0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
    0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x44, 0x41, 0x54, 0x78,
    0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x00, 0x05, 0x00, 0x01, 0xff, 0x89, 0x99,
    0x3d, 0x1d, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

TEST(BundleDescriptionTest, UnknownMembersTypesAndPropertiesAreRefusedWithPathAndLine) {
    struct Case {
        const char* what;
        std::string asset;    // the asset's members after "name"
        std::string prefab;   // the text of prefab.json, when the asset reads it
        std::string refusal;  // "" when the build succeeds
    };
    const std::string where = "bundles.\"ui/hero\".assets[1] (\"hero\")";
    const Case cases[] = {
        {"a sprite's misspelt member",
         R"(     "type": "Sprite", "json": {"texture": "tex", "pivto": [0.5, 0.5]})", "",
         "bundles.json:5: " + where + ".json.pivto: unknown member (did you mean \"pivot\"?)"},
        {"a good sprite", R"(     "type": "Sprite", "json": {"texture": "tex", "pivot": [0, 1]})",
         "", ""},
        {"a prefab's misspelt member two levels down",
         "     \"type\": \"Prefab\", \"json\": {\"name\": \"Root\", \"children\": [\n"
         "       {\"name\": \"A\", \"children\": [{\"name\": \"B\",\n"
         "         \"childern\": []}]}]}",
         "",
         "bundles.json:7: " + where +
             ".json.children[0].children[0].childern: unknown member (did you mean "
             "\"children\"?)"},
        {"an unknown component type",
         "     \"type\": \"Prefab\", \"json\": {\"components\": [\n"
         "       {\"type\": \"UI.Buton\"}]}",
         "",
         "bundles.json:6: " + where +
             ".json.components[0].type: unknown component type \"UI.Buton\" (did you mean "
             "\"UI.Button\"?)"},
        {"a property of a type that takes none",
         "     \"type\": \"Prefab\", \"json\": {\"components\": [\n"
         "       {\"type\": \"UI.Button\", \"properties\": {\"label\": \"Go\"}}]}",
         "",
         "bundles.json:6: " + where +
             ".json.components[0].properties.label: not a property UI.Button takes, or a value "
             "it cannot use"},
        {"an unknown property of a type that takes some",
         "     \"type\": \"Prefab\", \"json\": {\"components\": [\n"
         "       {\"type\": \"AudioSource\", \"properties\": {\"volume\": 0.5,\n"
         "        \"lop\": true}}]}",
         "",
         "bundles.json:7: " + where +
             ".json.components[0].properties.lop: not a property AudioSource takes, or "
             "a value it cannot use"},
        {"good properties",
         "     \"type\": \"Prefab\", \"json\": {\"components\": [\n"
         "       {\"type\": \"AudioSource\", \"properties\": {\"volume\": 0.5, \"loop\": "
         "true}}]}",
         "", ""},
        {"a scene's misspelt member",
         R"(     "type": "SceneAsset", "json": {"objects": [], "object": []})", "",
         "bundles.json:5: " + where + ".json.object: unknown member (did you mean \"objects\"?)"},
        {"a prefab file's misspelt member: the file's own line",
         R"(     "type": "Prefab", "file": "prefab.json")",
         "{\"name\": \"Root\",\n \"children\": [\n  {\"name\": \"A\", \"positon\": [0, 0, 0]}]}\n",
         "tessel: prefab.json:3: children[0].positon: unknown member (did you mean "
         "\"position\"?) (bundles.json: " +
             where + ".file)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.Write("src/bundles.json", Manifest(c.asset));
        dir.Write("src/tex.png", std::string(reinterpret_cast<const char*>(kPng), sizeof kPng));
        if (!c.prefab.empty())
            dir.Write("src/prefab.json", c.prefab);
        const Outcome build =
            testing::RunTessel(dir.path(), "bundle build " + (dir.path() / "src").string() + " " +
                                               (dir.path() / "out").string());
        if (c.refusal.empty()) {
            EXPECT_EQ(build.exitCode, 0) << build.err;
            EXPECT_EQ(build.err, "");
            continue;
        }
        EXPECT_EQ(build.exitCode, 1);
        EXPECT_NE(build.err.find(c.refusal), std::string::npos) << build.err;
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "out" / "resconfig.jz"));
    }
}

}  // namespace
}  // namespace Tessel
