// `tessel bundle build` checks the object containers authored in prefabs and scenes.

#include <gtest/gtest.h>

#include <string>

#include "tests/launch/Command.h"

namespace Tessel::testing {
namespace {

// A prefab "Hud" with a child Top/Counter and a container with the given entries.
std::string Manifest(const std::string& type, const std::string& entries) {
    const std::string node =
        R"({"name": "Hud", "components": [{"type": "Tessel.SceneObjectContainer",
             "properties": {"objectArray": )" +
        entries + R"(}}], "children": [{"name": "Top", "children": [{"name": "Counter"}]}]})";
    const std::string payload = type == "Prefab" ? node : R"({"objects": [)" + node + "]}";
    return R"({"bundles": {"ui/hud": {"assets": [{"name": "hud", "type": ")" + type +
           R"(", "json": )" + payload + "}]}}}";
}

TEST(BundleContainerTest, ContainerEntriesMustBeWellFormedAndNameObjectsOfTheTree) {
    struct Case {
        const char* type;
        const char* entries;
        const char* error;  // empty: builds
    };
    const Case cases[] = {
        {"Prefab", R"([{"name": "counter", "sceneObject": "Top/Counter", "obj": "."}])", ""},
        {"SceneAsset", R"([{"name": "top", "obj": "Top"}])", ""},
        {"Prefab", R"("[{\"name\": \"counter\", \"obj\": \"Top/Counter\"}]")", ""},
        {"Prefab", R"([{"name": "lost", "obj": "Counter"}])",
         R"(container entry "lost" names no object at "Counter")"},
        {"SceneAsset", R"([{"name": "lost", "sceneObject": "Top/Nothing"}])",
         R"(names no object at "Top/Nothing")"},
        {"Prefab", R"([{"obj": "Top"}])", R"(needs a string "name")"},
        {"Prefab", R"({"name": "x"})", "must be a JSON array"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        TempDir dir;
        dir.Write("src/bundles.json", Manifest(c.type, c.entries));
        const Outcome outcome =
            RunTessel(dir.path(), "bundle build " + (dir.path() / "src").string() + " " +
                                      (dir.path() / "out").string());
        if (*c.error == '\0') {
            EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
        } else {
            EXPECT_NE(outcome.exitCode, 0);
            EXPECT_NE(outcome.err.find(c.error), std::string::npos) << outcome.err;
            EXPECT_NE(outcome.err.find(R"(node "Hud")"), std::string::npos) << outcome.err;
            EXPECT_FALSE(std::filesystem::exists(dir.path() / "out" / "resconfig.jz"));
        }
    }
}

}  // namespace
}  // namespace Tessel::testing
