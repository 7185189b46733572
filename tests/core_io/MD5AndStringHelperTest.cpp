/*
 * Checks MD5 digests of strings, bytes and files against known values, and two string helpers:
 * byte counts as readable sizes and splitting text into a converted list. The digest tests also
 * fix the letter case, which differs between the entry points: string hashes are lower case, byte
 * and file hashes upper case.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "core/FileHelper.h"
#include "core/MD5Helper.h"
#include "core/StringHelper.h"
#include "tests/support/LogCapture.h"

namespace Tessel {
namespace {

using ::testing::ElementsAre;

std::vector<uint8_t> Of(std::string_view text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

TEST(MD5Helper, KnownVectorsInBothCases) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
    };
    for (const auto& [text, lower] : cases) {
        std::string upper = lower;
        // toupper is undefined for negative values, and char may be signed, hence the cast to
        // unsigned char.
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(MD5Helper::HashString(text), lower);
        EXPECT_EQ(MD5Helper::HashBytes(Of(text)), upper);
        EXPECT_EQ(MD5Helper::HashBytes(ByteArray(Of(text))), upper);
    }
}

TEST(MD5Helper, HashesTheTextInTheGivenEncoding) {
    // "abc" in UTF-16LE is 61 00 62 00 63 00.
    EXPECT_EQ(MD5Helper::HashString(TextEncoding::Utf16LE, "abc"),
              MD5Helper::HashString(std::string("a\0b\0c\0", 6)));
    // A ByteArray built from a default Bytes is refused by exception, whereas the empty string
    // above has a digest.
    EXPECT_THROW(MD5Helper::HashBytes(ByteArray(ByteArray::Bytes())), std::invalid_argument);
}

TEST(MD5Helper, HashFileReadsTheWholeFileOrLogsAndGivesEmpty) {
    // The process id keeps test runs going on at the same time from sharing the file.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("tessel-md5-" + std::to_string(::getpid())))
            .string();
    FileHelper::WriteAllText(path, "abc", false);
    EXPECT_EQ(MD5Helper::HashFile(path), "900150983CD24FB0D6963F7D28E17F72");
    // With the file gone, the same path now exercises the failure branch.
    std::filesystem::remove(path);

    Tessel::testing::LogCapture log;
    EXPECT_EQ(MD5Helper::HashFile(path), "");
    EXPECT_EQ(log.At(engine::LogSeverity::Error).size(), 1u);
}

TEST(StringHelper, FormatBytes) {
    // The unit is picked before rounding, so 1048575 stays in KB. 1100 / 1024 = 1.074 gives 1.07,
    // GB is the largest unit used even for 2048 of them, and a negative count stays in bytes.
    const std::pair<int64_t, const char*> cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1 KB"},
        {1536, "1.5 KB"},
        {1100, "1.07 KB"},
        {1048576, "1 MB"},
        {1048575, "1024 KB"},  // 1023.999 rounds up at two decimals
        {5LL * 1024 * 1024 * 1024, "5 GB"},
        {2048LL * 1024 * 1024 * 1024, "2048 GB"},
        {-5, "-5 B"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(StringHelper::FormatBytes(bytes), text) << bytes;
}

TEST(StringHelper, ConvertToListKeepsEmptyPieces) {
    std::vector<std::string> seen;
    // The converter is called for the empty middle piece too; it must handle that itself, since
    // std::stoi throws on an empty string.
    auto list = StringHelper::ConvertToList("3,,7", ',', [&](const std::string& piece) {
        seen.push_back(piece);
        return piece.empty() ? -1 : std::stoi(piece);
    });
    ASSERT_TRUE(list);
    EXPECT_THAT(*list, ElementsAre(3, -1, 7));
    EXPECT_THAT(seen, ElementsAre("3", "", "7"));
    EXPECT_THAT(*StringHelper::ConvertToList("a|", '|', [](std::string s) { return s; }),
                ElementsAre("a", ""));
    // Empty input gives no list at all, not a list holding one empty piece.
    EXPECT_FALSE(StringHelper::ConvertToList("", ',', [](std::string s) { return s; }));
}

}  // namespace
}  // namespace Tessel
