/*
 * Checks the preferences store through its static interface: values are set in memory, Save writes
 * them to one file in the persistent directory, and Reload reads that file again. The fixture
 * gives each test an empty directory of its own and points the engine at it before reloading, so
 * the process-wide store starts from nothing. The tests also cover files that cannot be read, two
 * processes saving at once, and an absent or changed directory.
 */
#include "platform/engine/Prefs.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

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
        // A directory left by an earlier run with the same process id would spoil the tests that
        // count files.
        fs::remove_all(directory);
        fs::create_directories(directory);
        engine::Application::SetDataPaths("", directory.string());
        // The store is static and still holds the previous test's values, so it is reloaded once
        // the new path is set.
        Prefs::Reload();
    }
    void TearDown() override {
        // Changing the path saves the current values, so it happens while the old directory still
        // exists. The removal below then takes that file too.
        engine::Application::SetDataPaths("", "");
        Prefs::Reload();
        fs::remove_all(directory);
        EngineTest::TearDown();
    }
    void WriteFile(const std::string& text) {
        // The stream is a temporary: it is closed at the end of this statement, so the text is in
        // the file before Reload reads it.
        std::ofstream(directory / Prefs::kFileName, std::ios::binary) << text;
        Prefs::Reload();
    }
    fs::path directory;
};

TEST_F(PrefsTest, ValuesSurviveARestart) {
    Prefs::SetInt("Prefs_NETRETRY_COUNT", 3);
    Prefs::SetFloat("volume", 0.25f);
    Prefs::SetString("name", "player one");
    // JSON has no number for infinity, so this value needs a form of its own in the file.
    Prefs::SetFloat("odd", std::numeric_limits<float>::infinity());
    Prefs::SetInt("gone", 1);
    Prefs::DeleteKey("gone");
    ASSERT_TRUE(Prefs::Save());
    EXPECT_EQ(std::distance(fs::directory_iterator(directory), fs::directory_iterator()), 1)
        << "only the preferences file, no temporary";

    Prefs::SetInt("unsaved", 9);
    Prefs::Reload();  // as after a restart
    EXPECT_EQ(Prefs::GetInt("Prefs_NETRETRY_COUNT"), 3);
    EXPECT_FLOAT_EQ(Prefs::GetFloat("volume"), 0.25f);
    EXPECT_EQ(Prefs::GetString("name"), "player one");
    EXPECT_TRUE(std::isinf(Prefs::GetFloat("odd")));
    EXPECT_FALSE(Prefs::HasKey("gone"));
    EXPECT_FALSE(Prefs::HasKey("unsaved"));
}

// Two processes of one game share the persistent directory: neither spoils the other's
// saves.
TEST_F(PrefsTest, TwoProcessesSavingIntoOneDirectoryBothSucceed) {
    // The first process writes 1000 to 1149 and the child 2000 to 2149, so the value changes
    // before each Save.
    auto saveMany = [](int value) {
        int failed = 0;
        for (int i = 0; i < 150; ++i) {
            Prefs::SetInt("writer", value * 1000 + i);
            failed += !Prefs::Save();
        }
        return failed;
    };
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // _exit skips gtest's reporting and the fixture's TearDown, which would delete the directory
    // under the parent. An exit status keeps eight bits, and the cap at 100 stays within them.
    if (child == 0)
        ::_exit(std::min(saveMany(2), 100));
    const int failedHere = saveMany(1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "saves that failed in the other process";
    EXPECT_EQ(failedHere, 0);
    EXPECT_EQ(std::distance(fs::directory_iterator(directory), fs::directory_iterator()), 1);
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
    // In order: cut-off text, a root that is no object, a string as an int, a number above
    // 2147483647, one beyond the float range, an unknown section and plain garbage.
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
        // Without this the copy kept from the previous round could pass for this one.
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
    // Inside the test's directory, so TearDown removes it as well.
    fs::path other = directory / "other";
    engine::Application::SetDataPaths("", other.string());
    EXPECT_FALSE(Prefs::HasKey("old"));
    engine::Application::SetDataPaths("", directory.string());
    // Only the save made by the first path change can bring this value back, since the test never
    // calls Save.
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
