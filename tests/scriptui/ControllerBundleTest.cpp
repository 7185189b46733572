// `tessel bundle build` with animator controllers: override controllers must override
// clips of a controller of their own bundle.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/launch/Command.h"

namespace Tessel::testing {
namespace {

using ::testing::HasSubstr;

Outcome Build(TempDir& dir, const std::string& assets) {
    const auto src = dir.path() / "src";
    std::filesystem::create_directories(src);
    std::ofstream(src / "bundles.json")
        << R"({"version": 1, "bundles": {"anim/hero": {"assets": [)" << assets << "]}}}";
    return RunTessel(dir.path(),
                     "bundle build " + src.string() + " " + (dir.path() / "out").string());
}

constexpr const char* kBase =
    R"({"name": "hero", "type": "AnimatorController", "json": {"clips": [{"name": "walk", "length": 1}]}})";

TEST(ControllerBundle, OverridesMustReplaceClipsOfABaseInTheirBundle) {
    struct Case {
        std::string assets;
        const char* error;  // nullptr: builds
    };
    const Case cases[] = {
        {std::string(kBase) + R"(, {"name": "skin", "type": "AnimatorController",
            "json": {"base": "hero", "overrides": [{"replaced": "walk", "clip": {"name": "w2", "length": 2}}]}})",
         nullptr},
        {R"({"name": "skin", "type": "AnimatorController", "json": {"base": "elsewhere", "overrides": []}})",
         "\"base\" must name an AnimatorController of the same bundle"},
        {std::string(kBase) + R"(, {"name": "skin", "type": "AnimatorController",
            "json": {"base": "hero", "overrides": [{"replaced": "jump", "clip": null}]}})",
         "its base has no clip \"jump\""},
        {R"({"name": "hero", "type": "AnimatorController", "json": {"clips": [{"name": "walk"}]}})",
         "needs a \"length\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.assets);
        TempDir dir;
        const Outcome outcome = Build(dir, c.assets);
        if (!c.error) {
            EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
        } else {
            EXPECT_EQ(outcome.exitCode, 1);
            EXPECT_THAT(outcome.err, HasSubstr(c.error));
            EXPECT_FALSE(std::filesystem::exists(dir.path() / "out" / "resconfig.jz"));
        }
    }
}

}  // namespace
}  // namespace Tessel::testing
