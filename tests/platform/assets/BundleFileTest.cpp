/*
 * Checks that bundles built by the writer come back intact from the reader, and that damaged ones
 * give an error and no bundle. Good bundles travel through memory or a temporary file. The damage
 * cases start from one small bundle with a known byte layout, patch or cut it at hard-coded
 * offsets, and look for part of the expected message. Those offsets hold only while the names,
 * types and payloads in that bundle keep their lengths, so changing it means recomputing the case
 * table.
 */
#include "platform/assets/BundleFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/assets/BundleWriter.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies by length, so zero bytes inside a payload are kept and no terminator is needed.
std::string Text(std::span<const std::uint8_t> bytes) {
    return {bytes.begin(), bytes.end()};
}

// Two entries: "a"/"TextAsset" = "hello" and "b"/"Texture2D" = "xyz".
// Table entry 0 starts at 16, entry 1 at 16 + 16 + 1 + 9 = 42; payloads start at 68.
Bytes TwoEntryBundle() {
    // The order of the Add calls fixes the layout: "hello" takes bytes 68 to 72 and "xyz" bytes 73
    // to 75, which makes 76 in all.
    engine::BundleWriter writer;
    writer.Add("a", "TextAsset", std::string_view("hello"));
    writer.Add("b", "Texture2D", std::string_view("xyz"));
    return writer.Build();
}

// Overwrites four bytes in place, lowest byte first, so 1000 becomes E8 03 00 00. The buffer must
// already reach at + 4.
void PutU32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void PutU16(Bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

TEST(BundleFile, RoundTripKeepsNamesTypesAndPayloadsInOrder) {
    engine::BundleWriter writer;
    const Bytes binary = {0, 1, 2, 0xFF, 0};
    writer.Add("hero.png", "Texture2D", binary);
    writer.Add("empty", "TextAsset", std::string_view(""));
    writer.Add("notes", "TextAsset", std::string_view("line one\nline two"));

    auto result = engine::BundleFile::Parse(writer.Build());
    ASSERT_TRUE(result.file) << result.error;
    const auto& entries = result.file->entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "hero.png");
    EXPECT_EQ(entries[0].type, "Texture2D");
    // The two iterators come from separate Payload calls, so this works only if both calls view
    // the same stored bytes.
    EXPECT_EQ(
        Bytes(result.file->Payload(entries[0]).begin(), result.file->Payload(entries[0]).end()),
        binary);
    EXPECT_EQ(result.file->Payload(entries[1]).size(), 0u);
    // Find gives a pointer that is null for an unknown name. Dereferencing it here relies on
    // "notes" having been added above.
    EXPECT_EQ(Text(result.file->Payload(*result.file->Find("notes"))), "line one\nline two");
    EXPECT_EQ(result.file->Find("missing"), nullptr);
}

TEST(BundleFile, EmptyBundleIsValid) {
    auto result = engine::BundleFile::Parse(engine::BundleWriter().Build());
    ASSERT_TRUE(result.file) << result.error;
    EXPECT_TRUE(result.file->entries().empty());
}

TEST(BundleFile, FileRoundTripAndMissingFile) {
    const auto path = std::filesystem::temp_directory_path() / "tessel_bundle_roundtrip.bundle";
    engine::BundleWriter writer;
    writer.Add("greeting", "TextAsset", std::string_view("hi"));
    // An empty string means the write succeeded; otherwise the text would show up in the failure
    // message.
    ASSERT_EQ(writer.WriteToFile(path.string()), "");
    auto result = engine::BundleFile::ReadFile(path.string());
    ASSERT_TRUE(result.file) << result.error;
    EXPECT_EQ(Text(result.file->Payload(result.file->entries().at(0))), "hi");
    std::filesystem::remove(path);

    // The file was just removed, so the same path now serves as the missing one.
    auto missing = engine::BundleFile::ReadFile(path.string());
    EXPECT_FALSE(missing.file);
    EXPECT_NE(missing.error.find("cannot open"), std::string::npos);
}

TEST(BundleWriter, RejectsEmptyAndDuplicateNames) {
    engine::BundleWriter writer;
    writer.Add("a", "TextAsset", std::string_view("1"));
    EXPECT_THROW(writer.Add("a", "TextAsset", std::string_view("2")), std::invalid_argument);
    EXPECT_THROW(writer.Add("", "TextAsset", std::string_view("2")), std::invalid_argument);
    // An empty type is refused just like an empty name, even though the name "c" is new.
    EXPECT_THROW(writer.Add("c", "", std::string_view("2")), std::invalid_argument);
}

// The label becomes part of the test name, so it must be unique and use only letters, digits and
// underscores. The damage function edits the bytes in place, and the expected error need only be a
// part of the real message.
struct DamageCase {
    const char* label;
    std::function<void(Bytes&)> damage;
    const char* expectedError;
};

class BundleDamage : public testing::TestWithParam<DamageCase> {};

TEST_P(BundleDamage, GivesClearErrorAndNoBundle) {
    Bytes bytes = TwoEntryBundle();
    // Guards the offsets used by the cases. Entry 0 has its name length at 16, type length at 18
    // and payload offset at 20. Entry 1 starts at 42, with its payload offset at 46, size at 50
    // and name at 58.
    ASSERT_EQ(bytes.size(), 76u);
    GetParam().damage(bytes);
    auto result = engine::BundleFile::Parse(bytes);
    EXPECT_FALSE(result.file);
    EXPECT_NE(result.error.find(GetParam().expectedError), std::string::npos) << result.error;
}

// EmptyType raises the name length to 10 as it clears the type length, so the entry still spans 1
// + 9 text bytes and only the empty type is wrong. SizeWrapsAround gives 73 + 0xFFFFFFFF, which is
// 72 in 32 bits and would look in range if the sum wrapped. OverlappingPayloads moves entry 1 to
// bytes 70 to 72, inside the file but also inside "hello".
INSTANTIATE_TEST_SUITE_P(
    Cases, BundleDamage,
    testing::Values(
        DamageCase{"Empty", [](Bytes& b) { b.clear(); }, "truncated header"},
        DamageCase{"CutHeader", [](Bytes& b) { b.resize(10); }, "truncated header"},
        DamageCase{"BadMagic", [](Bytes& b) { b[0] = 'X'; }, "bad magic"},
        DamageCase{"FutureVersion", [](Bytes& b) { PutU16(b, 4, 2); }, "unsupported version 2"},
        DamageCase{"UnknownFlags", [](Bytes& b) { PutU16(b, 6, 1); }, "unknown flags"},
        DamageCase{"CutTable", [](Bytes& b) { b.resize(40); }, "truncated table"},
        DamageCase{"TableSizeBeyondFile", [](Bytes& b) { PutU32(b, 12, 1000); }, "truncated table"},
        DamageCase{"HugeCount", [](Bytes& b) { PutU32(b, 8, 0xFFFFFFFF); }, "does not fit"},
        DamageCase{"CountOneTooMany", [](Bytes& b) { PutU32(b, 8, 3); }, "runs past the table"},
        DamageCase{"CountOneTooFew", [](Bytes& b) { PutU32(b, 8, 1); }, "unused bytes"},
        DamageCase{"NameLengthPastTable", [](Bytes& b) { PutU16(b, 42, 500); },
                   "name runs past the table"},
        DamageCase{"EmptyType", [](Bytes& b) { PutU16(b, 18, 0), PutU16(b, 16, 10); },
                   "empty name or type"},
        DamageCase{"OffsetPastEnd", [](Bytes& b) { PutU32(b, 20, 5000); }, "out of range"},
        DamageCase{"OffsetInsideTable", [](Bytes& b) { PutU32(b, 20, 20); }, "out of range"},
        DamageCase{"SizePastEnd", [](Bytes& b) { PutU32(b, 50, 9); }, "out of range"},
        DamageCase{"SizeWrapsAround", [](Bytes& b) { PutU32(b, 50, 0xFFFFFFFF); }, "out of range"},
        DamageCase{"CutPayload", [](Bytes& b) { b.pop_back(); }, "out of range"},
        DamageCase{"OverlappingPayloads", [](Bytes& b) { PutU32(b, 46, 70); }, "overlap"},
        DamageCase{"DuplicateName", [](Bytes& b) { b[58] = 'a'; }, "duplicate name 'a'"},
        DamageCase{"FlippedPayloadByte", [](Bytes& b) { b[70] ^= 0x40; }, "checksum"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(BundleFile, EveryTruncationIsRejected) {
    const Bytes whole = TwoEntryBundle();
    // Tries lengths 0 to 75, so cuts in the header, the table and both payloads are covered; the
    // full 76 bytes are left out because they are valid.
    for (std::size_t length = 0; length < whole.size(); ++length) {
        auto result = engine::BundleFile::Parse(Bytes(whole.begin(), whole.begin() + length));
        EXPECT_FALSE(result.file) << "accepted a prefix of " << length << " bytes";
        EXPECT_FALSE(result.error.empty());
    }
}

}  // namespace
