#include "core/FileHelper.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "bytes/ZipLibUtils.h"
#include "tests/support/LogCapture.h"

namespace Tessel {
namespace {

namespace fs = std::filesystem;
using Tessel::testing::LogCapture;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using Severity = engine::LogSeverity;

struct Settings {
    std::string name;
    int volume = 0;
};
TESSEL_JSON_RECORD(Settings, name, volume)

class FileHelperTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("tessel-filehelper-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    std::string PathOf(const std::string& relative) const { return (root_ / relative).string(); }

    void WriteRaw(const std::string& path, const std::vector<uint8_t>& bytes) {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

    std::vector<std::string> FilesInRoot() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(root_))
            names.push_back(entry.path().filename().string());
        return names;
    }

    fs::path root_;
};

TEST_F(FileHelperTest, WritesAndReadsBackWithAndWithoutCompression) {
    const std::string text = "héllo, tiles\n" + std::string(5000, 'x');
    for (bool compress : {false, true}) {
        const std::string path = PathOf(std::string("new/dirs/") + (compress ? "z" : "p"));
        FileHelper::WriteAllText(path, text, compress);
        EXPECT_EQ(FileHelper::ReadAllText(path, compress), text);
        auto raw = FileHelper::ReadAllBytes(path, false);
        ASSERT_TRUE(raw);
        EXPECT_EQ(raw->size() < text.size(), compress);
        FileHelper::WriteAllBytes(path, {1, 2, 3}, compress);
        EXPECT_EQ(FileHelper::ReadAllBytes(path, compress), (std::vector<uint8_t>{1, 2, 3}));
    }
}

TEST_F(FileHelperTest, ReadOfAMissingFileLogsOneErrorAndGivesNothing) {
    LogCapture log;
    const std::string path = PathOf("missing.bin");
    EXPECT_FALSE(FileHelper::ReadAllBytes(path, false));
    EXPECT_FALSE(FileHelper::ReadAllBytes(path, true));
    const auto lines = log.entries();
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& line : lines) {
        EXPECT_EQ(line.severity, Severity::Error);
        EXPECT_THAT(line.message, HasSubstr(path));
        EXPECT_THAT(line.message, HasSubstr("No such file or directory"));
    }
}

TEST_F(FileHelperTest, FailureChainsInTheLog) {
    const std::string missing = PathOf("missing.json");
    {
        LogCapture log;
        EXPECT_FALSE(FileHelper::ReadAllText(missing, true));
        auto errors = log.At(Severity::Error);
        ASSERT_EQ(errors.size(), 2u);
        EXPECT_THAT(errors[0], HasSubstr("No such file or directory"));
        EXPECT_EQ(errors[1], "ReadAllText " + missing + " failed for :nothing was read");
    }
    {
        LogCapture log;
        EXPECT_FALSE(FileHelper::ReadAllText(missing, false));
        EXPECT_THAT(log.At(Severity::Error),
                    ElementsAre(AllOf(StartsWith("ReadAllText " + missing + " failed for :"),
                                      HasSubstr("No such file or directory"))));
    }
    {
        LogCapture log;
        EXPECT_FALSE(FileHelper::ReadJsonFile<Settings>(missing, false));
        auto errors = log.At(Severity::Error);
        ASSERT_EQ(errors.size(), 2u);
        EXPECT_THAT(errors[0], StartsWith("ReadAllText " + missing + " failed for :"));
        EXPECT_EQ(errors[1], "invalid argument: JSON text is null");
    }
    {
        LogCapture log;
        const std::string plain = PathOf("plain.txt");
        FileHelper::WriteAllText(plain, "not compressed", false);
        EXPECT_FALSE(FileHelper::ReadAllBytes(plain, true));
        EXPECT_THAT(log.At(Severity::Error), ElementsAre("not a gzip stream"));
    }
    {
        LogCapture log;
        EXPECT_FALSE(FileHelper::ReadAllBytes(root_.string(), false));
        EXPECT_THAT(log.At(Severity::Error), ElementsAre(HasSubstr("Is a directory")));
    }
}

TEST_F(FileHelperTest, ReadAllTextFollowsTheByteOrderMark) {
    const std::string expected = "h\xC3\xA9\xF0\x9F\x99\x82";  // h, e acute, a smiley
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"no mark", {'h', 0xC3, 0xA9, 0xF0, 0x9F, 0x99, 0x82}},
        {"UTF-8 mark", {0xEF, 0xBB, 0xBF, 'h', 0xC3, 0xA9, 0xF0, 0x9F, 0x99, 0x82}},
        {"UTF-16LE", {0xFF, 0xFE, 'h', 0, 0xE9, 0, 0x3D, 0xD8, 0x42, 0xDE}},
        {"UTF-16BE", {0xFE, 0xFF, 0, 'h', 0, 0xE9, 0xD8, 0x3D, 0xDE, 0x42}},
        {"UTF-32LE", {0xFF, 0xFE, 0, 0, 'h', 0, 0, 0, 0xE9, 0, 0, 0, 0x42, 0xF6, 0x01, 0}},
        {"UTF-32BE", {0, 0, 0xFE, 0xFF, 0, 0, 0, 'h', 0, 0, 0, 0xE9, 0, 0x01, 0xF6, 0x42}},
    };
    for (const auto& c : cases) {
        const std::string path = PathOf("text");
        WriteRaw(path, c.bytes);
        EXPECT_EQ(FileHelper::ReadAllText(path, false), expected) << c.name;
    }
}

// A write that runs out of space midway (here: the file size limit) throws, and the file
// that was there before is left whole, with no temporary file beside it.
TEST_F(FileHelperTest, FailedWriteLeavesThePreviousFileIntact) {
    const std::string path = PathOf("save.dat");
    FileHelper::WriteAllText(path, "previous content", false);

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string failure;
    try {
        FileHelper::WriteAllText(path, std::string(100000, 'n'), false);
    } catch (const std::system_error& error) {
        failure = error.what();
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(failure, "Could not write file '" + path + "': File too large");
    EXPECT_EQ(FileHelper::ReadAllText(path, false), "previous content");
    EXPECT_THAT(FilesInRoot(), ElementsAre("save.dat"));
}

// A writer that dies mid-write (here: killed by the file size limit) leaves at most its
// one temporary file, and the next write of that target removes it.
TEST_F(FileHelperTest, AWriterKilledMidWriteLeavesATemporaryTheNextWriteClears) {
    const std::string target = PathOf("save.bin");
    const std::vector<uint8_t> large(1 << 20, 'x');
    for (int round = 0; round < 3; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const rlimit noCore{0, 0};
            const rlimit small{4096, 4096};
            ::setrlimit(RLIMIT_CORE, &noCore);
            ::setrlimit(RLIMIT_FSIZE, &small);
            std::signal(SIGXFSZ, SIG_DFL);
            FileHelper::WriteAllBytes(target, large, false);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer was to die mid-write";
        EXPECT_EQ(FilesInRoot().size(), round == 0 ? 1u : 2u) << "the target and one temporary";

        FileHelper::WriteAllBytes(target, {'o', 'k'}, false);
        EXPECT_THAT(FilesInRoot(), ElementsAre("save.bin"));
    }
}

// Every name the file system takes works, up to 255 bytes: the temporary name is short.
TEST_F(FileHelperTest, TargetsWithTheLongestNamesCanBeWritten) {
    for (std::size_t length : {245u, 255u}) {
        const std::string path = PathOf(std::string(length - 4, 'n') + ".txt");
        FileHelper::WriteAllText(path, "long", false);
        EXPECT_EQ(FileHelper::ReadAllText(path, false), "long") << length;
    }
}

TEST_F(FileHelperTest, WriteBelowAFileThrowsAndLeavesNothing) {
    const std::string blocker = PathOf("blocker");
    FileHelper::WriteAllText(blocker, "a file, not a directory", false);
    EXPECT_THROW(FileHelper::WriteAllText(blocker + "/sub/out.txt", "x", false),
                 std::filesystem::filesystem_error);
    EXPECT_THROW(FileHelper::WriteAllBytes(blocker + "/out.bin", {1}, false), std::system_error);
    EXPECT_THAT(FilesInRoot(), ElementsAre("blocker"));
}

TEST_F(FileHelperTest, CompressedWriteOfNothingThrows) {
    LogCapture log;
    EXPECT_THROW(FileHelper::WriteAllBytes(PathOf("empty.gz"), {}, true), std::invalid_argument);
    EXPECT_TRUE(FilesInRoot().empty());
}

TEST_F(FileHelperTest, JsonFilesRoundTripInBothLayouts) {
    const Settings settings{"music", 7};
    for (bool pretty : {false, true}) {
        const std::string path = PathOf(pretty ? "pretty.json" : "compact.json.gz");
        FileHelper::WriteJsonObj(path, settings, !pretty, pretty);
        auto read = FileHelper::ReadJsonFile<Settings>(path, !pretty);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->name, "music");
        EXPECT_EQ(read->volume, 7);
    }
    EXPECT_EQ(FileHelper::ReadAllText(PathOf("pretty.json"), false),
              "{\n  \"name\": \"music\",\n  \"volume\": 7\n}");
}

TEST_F(FileHelperTest, CreatesDirectoriesWithTheirParents) {
    FileHelper::CreateDirectory(PathOf("a/b/c"));
    FileHelper::CreateFileDirectory(PathOf("d/e/file.txt"));
    EXPECT_TRUE(fs::is_directory(PathOf("a/b/c")));
    EXPECT_TRUE(fs::is_directory(PathOf("d/e")));
    EXPECT_FALSE(fs::exists(PathOf("d/e/file.txt")));
}

}  // namespace
}  // namespace Tessel
