#include "assets/ResConfigManager.h"

#include "assets/WWWFileLoad.h"

#include <gtest/gtest.h>

#include "tests/assets_fw/AssetFixture.h"

namespace Tessel::testing {
namespace {

class ResConfigManagerTest : public AssetTest {};

TEST_F(ResConfigManagerTest, PersistentCopyWinsOverPackagedCopy) {
    WriteFile(PackagedConfigPath(),
              Gzip(R"({"version":1,"bundles":{"packaged":{"abName":"p.ab"}}})"));
    WriteFile(PersistentConfigPath(),
              Gzip(R"({"version":2,"extra":[1,2],"bundles":{"persistent":{"abName":"q.ab",
                  "hash":"abc","isPackage":true,"dependencies":["packaged"],"more":{}}}})"));
    LogCapture log;
    ResConfigManager manager;
    manager.LoadConfig();

    ASSERT_TRUE(manager.config().has_value());
    EXPECT_EQ(manager.config()->version, 2);
    EXPECT_EQ(manager.GetResInfo("packaged"), nullptr);
    const ResInfo* info = manager.GetResInfo("persistent");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->abName, "q.ab");
    EXPECT_EQ(info->hash, "abc");
    EXPECT_TRUE(info->isPackage);
    EXPECT_EQ(info->dependencies, std::vector<std::string>{"packaged"});
    EXPECT_EQ(log.messages(),
              std::vector<std::string>{"LoadConfig FileHelper:" + manager.sdCardDataPath()});
}

// Without a persistent copy the packaged copy is read through the reader. A missing
// packaged copy (every game before its first bundle) is a warning naming the file; an
// empty one is an error naming the file.
TEST_F(ResConfigManagerTest, WithoutPersistentCopyThePackagedCopyIsReadThroughTheReader) {
    engine::SceneObject::Create("Launcher")->AddComponent<WWWFileLoad>();
    enum class Packaged { Present, Missing, Empty };
    const struct {
        const char* what;
        Packaged packaged;
        engine::LogSeverity severity;  // of the line that names the file, after the first
        const char* says;
    } cases[] = {
        {"packaged copy present", Packaged::Present, engine::LogSeverity::Info, ""},
        {"no copy at all", Packaged::Missing, engine::LogSeverity::Warning,
         "a game without bundles needs none"},
        {"empty packaged copy", Packaged::Empty, engine::LogSeverity::Error, "cannot read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(PackagedConfigPath());
        if (c.packaged == Packaged::Present)
            WriteFile(PackagedConfigPath(),
                      Gzip(R"({"version":3,"bundles":{"packaged":{"abName":"p.ab"}}})"));
        if (c.packaged == Packaged::Empty)
            WriteFile(PackagedConfigPath(), {});
        LogCapture log;
        ResConfigManager manager;
        manager.LoadConfig();
        const auto entries = log.entries();
        ASSERT_FALSE(entries.empty());
        EXPECT_EQ(entries.front().message, "LoadConfig WWWFileLoad:" + manager.packetAssetsPath());
        EXPECT_EQ(manager.config().has_value(), c.packaged == Packaged::Present);
        if (c.packaged == Packaged::Present) {
            EXPECT_EQ(manager.config()->version, 3);
            EXPECT_NE(manager.GetResInfo("packaged"), nullptr);
            continue;
        }
        bool named = false;
        for (std::size_t i = 1; i < entries.size(); ++i)
            named = named ||
                    (entries[i].severity == c.severity &&
                     entries[i].message.find(manager.packetAssetsPath()) != std::string::npos &&
                     entries[i].message.find(c.says) != std::string::npos);
        EXPECT_TRUE(named) << ::testing::PrintToString(log.messages());
        if (c.packaged == Packaged::Missing) {
            EXPECT_EQ(log.At(engine::LogSeverity::Error), std::vector<std::string>{});
        }
    }
}

TEST_F(ResConfigManagerTest, AbsentMembersKeepTheirDefaults) {
    WriteFile(PersistentConfigPath(), Gzip(R"({"bundles":{"bare":{}}})"));
    ResConfigManager manager;
    manager.LoadConfig();
    const ResInfo* info = manager.GetResInfo("bare");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->abName, "");
    EXPECT_EQ(info->hash, "");
    EXPECT_FALSE(info->isPackage);
    EXPECT_TRUE(info->dependencies.empty());
    EXPECT_EQ(manager.config()->version, 0);
}

// A damaged persistent copy leaves no configuration, is logged, and the packaged copy
// is not consulted instead.
TEST_F(ResConfigManagerTest, DamagedPersistentCopyLeavesNoConfiguration) {
    const std::string good = R"({"version":1,"bundles":{"x":{"abName":"x.ab"}}})";
    std::vector<uint8_t> truncated = Gzip(good);
    truncated.resize(truncated.size() / 2);
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty file", {}},
        {"not gzip", {'{', '}', 1, 2, 3}},
        {"truncated gzip", truncated},
        {"gzip of text that is no JSON", Gzip("version: 1")},
        {"bundles of the wrong type", Gzip(R"({"version":1,"bundles":[]})")},
        {"dependency of the wrong type", Gzip(R"({"bundles":{"x":{"dependencies":[3]}}})")},
    };
    WriteFile(PackagedConfigPath(), Gzip(good));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(PersistentConfigPath(), c.bytes);
        LogCapture log;
        ResConfigManager manager;
        manager.LoadConfig();
        EXPECT_FALSE(manager.config().has_value());
        EXPECT_EQ(manager.GetResInfo("x"), nullptr);
        bool errorLogged = false;
        for (const LogEntry& entry : log.entries()) {
            EXPECT_EQ(entry.message.find("LoadConfig WWWFileLoad:"), std::string::npos);
            errorLogged = errorLogged || entry.severity == engine::LogSeverity::Error;
        }
        EXPECT_TRUE(errorLogged);
        EXPECT_TRUE(Logged(log, "没有加载：resconfig.jz"));
    }
}

TEST_F(ResConfigManagerTest, LookupsWithAndWithoutConfiguration) {
    LogCapture log;
    ResConfigManager fresh;
    EXPECT_EQ(fresh.GetResInfo("anything"), nullptr);
    EXPECT_EQ(log.messages(), std::vector<std::string>{"没有加载：resconfig.jz"});

    WriteFile(PersistentConfigPath(), Gzip(R"({"bundles":{"known":{}}})"));
    fresh.LoadConfig();
    log.Clear();
    EXPECT_EQ(fresh.GetResInfo("unknown"), nullptr);
    EXPECT_NE(fresh.GetResInfo("known"), nullptr);
    EXPECT_TRUE(log.messages().empty());
}

// Entries whose abName leaves its root are refused when the configuration is read, and
// named in the log; the other entries stay.
TEST_F(ResConfigManagerTest, EntriesWhoseFileLeavesItsRootAreRefused) {
    const struct {
        const char* abName;
        bool kept;
    } cases[] = {
        {"ui/main.ab", true},  {"ui/../main.ab", true},  {"", true},           {"../x.ab", false},
        {"../../x.ab", false}, {"ui/../../x.ab", false}, {"/etc/x.ab", false}, {"..", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.abName);
        const nlohmann::json config = {
            {"bundles", {{"entry", {{"abName", c.abName}}}, {"other", {{"abName", "o.ab"}}}}}};
        WriteFile(PersistentConfigPath(), Gzip(config.dump()));
        LogCapture log;
        ResConfigManager manager;
        manager.LoadConfig();
        EXPECT_EQ(manager.GetResInfo("entry") != nullptr, c.kept);
        EXPECT_NE(manager.GetResInfo("other"), nullptr);
        const auto errors = log.At(engine::LogSeverity::Error);
        if (c.kept) {
            EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
        } else {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(errors[0].find("\"entry\""), std::string::npos) << errors[0];
            EXPECT_NE(errors[0].find(std::string("\"") + c.abName + "\""), std::string::npos);
        }
    }
}

TEST_F(ResConfigManagerTest, PathsFollowTheDataDirectories) {
    ResConfigManager manager;
    const std::string packaged = engine::Application::dataPath() + "/gameres";
    const std::string persistent = engine::Application::persistentDataPath() + "/gameres";
    EXPECT_EQ(manager.packetAssetsRoot(), packaged);
    EXPECT_EQ(manager.sdCardDataRoot(), persistent);
    EXPECT_EQ(manager.packetAssetsPath(), packaged + "/resconfig.jz");
    EXPECT_EQ(manager.sdCardDataPath(), persistent + "/resconfig.jz");

    ResInfo info;
    info.abName = "ui/main.ab";
    info.isPackage = true;
    EXPECT_EQ(ResConfigManager::GetABFilePath(info), packaged + "/ui/main.ab");
    info.isPackage = false;
    EXPECT_EQ(ResConfigManager::GetABFilePath(info), persistent + "/ui/main.ab");
}

}  // namespace
}  // namespace Tessel::testing
