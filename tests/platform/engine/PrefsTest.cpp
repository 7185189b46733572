#include "platform/engine/Prefs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "platform/engine/Application.h"
#include "tests/platform/engine/EngineFixture.h"

namespace {

namespace fs = std::filesystem;
using engine::Prefs;

class PrefsTest : public enginetest::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        directory = fs::temp_directory_path() /
                    ("tessel-prefs-" + std::to_string(::getpid()) + "-" +
                     testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(directory);
        fs::create_directories(directory);
        engine::Application::SetDataPaths("", directory.string());
        Prefs::Reload();
    }
    void TearDown() override {
        engine::Application::SetDataPaths("", "");
        Prefs::Reload();
        fs::remove_all(directory);
        EngineTest::TearDown();
    }
    void WriteFile(const std::string& text) {
        std::ofstream(directory / Prefs::kFileName, std::ios::binary) << text;
        Prefs::Reload();
    }
    fs::path directory;
};

TEST_F(PrefsTest, ValuesSurviveARestart) {
    Prefs::SetInt("Prefs_NETRETRY_COUNT", 3);
    Prefs::SetFloat("volume", 0.25f);
    Prefs::SetString("name", "player one");
    Prefs::SetFloat("odd", std::numeric_limits<float>::infinity());
    Prefs::SetInt("gone", 1);
    Prefs::DeleteKey("gone");
    ASSERT_TRUE(Prefs::Save());
    EXPECT_FALSE(fs::exists(directory / "prefs.json.tmp"));

    Prefs::SetInt("unsaved", 9);
    Prefs::Reload();  // as after a restart
    EXPECT_EQ(Prefs::GetInt("Prefs_NETRETRY_COUNT"), 3);
    EXPECT_FLOAT_EQ(Prefs::GetFloat("volume"), 0.25f);
    EXPECT_EQ(Prefs::GetString("name"), "player one");
    EXPECT_TRUE(std::isinf(Prefs::GetFloat("odd")));
    EXPECT_FALSE(Prefs::HasKey("gone"));
    EXPECT_FALSE(Prefs::HasKey("unsaved"));
}

TEST_F(PrefsTest, MissingKeysAndOtherTypesReadAsTheDefault) {
    Prefs::SetFloat("f", 1.5f);
    EXPECT_EQ(Prefs::GetInt("f", 7), 7);
    EXPECT_EQ(Prefs::GetInt("missing", -1), -1);
    EXPECT_FLOAT_EQ(Prefs::GetFloat("missing", 2.5f), 2.5f);
    Prefs::SetInt("f", 4);  // a key holds one value of one type
    EXPECT_EQ(Prefs::GetInt("f"), 4);
    EXPECT_FLOAT_EQ(Prefs::GetFloat("f", -1.f), -1.f);
}

TEST_F(PrefsTest, DamagedFileIsMovedAsideAndPrefsStartEmpty) {
    const char* damaged[] = {
        "{\"int\": {\"a\": 1",
        "[1, 2, 3]",
        "{\"int\": {\"a\": \"one\"}}",
        "{\"int\": {\"a\": 99999999999}}",
        "{\"float\": {\"a\": 1e300}}",
        "{\"colour\": {}}",
        "\x01\x02garbage",
    };
    for (const char* text : damaged) {
        SCOPED_TRACE(text);
        logged_.clear();
        fs::remove(directory / "prefs.json.damaged");
        WriteFile(text);
        EXPECT_FALSE(Prefs::HasKey("a"));
        EXPECT_EQ(LinesOf(engine::LogSeverity::Warning).size(), 1u);
        EXPECT_FALSE(fs::exists(directory / Prefs::kFileName));
        std::ifstream aside(directory / "prefs.json.damaged", std::ios::binary);
        std::string kept((std::istreambuf_iterator<char>(aside)), {});
        EXPECT_EQ(kept, text);
    }
    Prefs::SetInt("a", 2);
    ASSERT_TRUE(Prefs::Save());
    Prefs::Reload();
    EXPECT_EQ(Prefs::GetInt("a"), 2);
}

TEST_F(PrefsTest, ChangingThePersistentDirectorySavesThenReadsTheNewOne) {
    Prefs::SetInt("old", 1);
    fs::path other = directory / "other";
    engine::Application::SetDataPaths("", other.string());
    EXPECT_FALSE(Prefs::HasKey("old"));
    engine::Application::SetDataPaths("", directory.string());
    EXPECT_EQ(Prefs::GetInt("old"), 1);
}

TEST_F(PrefsTest, WithoutPersistentDirectoryNothingIsWritten) {
    engine::Application::SetDataPaths("", "");
    Prefs::SetInt("a", 1);
    EXPECT_EQ(Prefs::GetInt("a"), 1);
    EXPECT_FALSE(Prefs::Save());
    EXPECT_EQ(LinesOf(engine::LogSeverity::Warning).size(), 1u);
}

}  // namespace
