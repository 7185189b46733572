#include "scripts/LuaScript.h"

#include <gtest/gtest.h>

#include "scripts/XXTEA.h"
#include "tests/scripts/ScriptFixtures.h"
#include "tests/support/LogCapture.h"

namespace Tessel {
namespace {

using testing::LogCapture;
using testing::MakePackage;
using testing::TempDir;
using testing::ToBytes;
using testing::ToText;
using Bytes = std::vector<std::uint8_t>;

// Enciphers a hand-written payload with the build's key.
Bytes Encipher(const PayloadWriter& writer) {
    return LuaScript::Encrypt(writer.bytes());
}

void WriteEntry(PayloadWriter& writer, const std::string& name, std::int32_t uncompressLength,
                const Bytes& data) {
    writer.WriteString(name);
    writer.WriteString(std::string(32, 'A'));
    writer.WriteInt32(uncompressLength);
    writer.WriteInt32(static_cast<std::int32_t>(data.size()));
    writer.WriteBytes(data);
}

TEST(LuaScriptTest, RoundTripsEntriesVersionAndHash) {
    const LuaScript built = MakePackage(
        {{"GameLaunch.lua", "print('launch')"}, {"ui/main.lua", std::string(5000, 'x')}}, 7);
    LuaScript read;
    read.LoadFrom(built.GetEncryptByte());

    EXPECT_EQ(read.scriptVersion(), 7);
    EXPECT_EQ(read.scriptHashCode(), built.HashScriptCode());
    EXPECT_EQ(read.fileDict(), built.fileDict());
    EXPECT_EQ(ToText(*read.Load("GameLaunch.lua")), "print('launch')");
    EXPECT_EQ(ToText(*read.Load("ui/main.lua")), std::string(5000, 'x'));
}

TEST(LuaScriptTest, LoadNeedsTheExactName) {
    const LuaScript script = MakePackage({{"a/b.lua", "return 1"}});
    for (const char* name : {"a/b", "A/b.lua", "a/B.lua", "b.lua", "a\\b.lua", ""}) {
        EXPECT_FALSE(script.Load(name).has_value()) << name;
    }
    EXPECT_TRUE(script.Load("a/b.lua").has_value());
}

TEST(LuaScriptTest, PayloadLayoutIsFieldsInOrderWithoutGaps) {
    const LuaScript built = MakePackage({{"b.lua", "B"}, {"a.lua", "A"}}, 3);
    const Bytes payload = LuaScript::Decrypt(built.GetEncryptByte());

    PayloadWriter expected(0);
    expected.WriteInt32(3);
    expected.WriteString(built.HashScriptCode());
    expected.WriteInt32(2);
    for (const auto* name : {"a.lua", "b.lua"}) {  // ascending by name
        const LuaFileInfo& info = built.fileDict().at(name);
        expected.WriteString(info.name);
        expected.WriteString(info.hash);
        expected.WriteInt32(info.uncompressLength);
        expected.WriteInt32(static_cast<std::int32_t>(info.compressData.size()));
        expected.WriteBytes(info.compressData);
    }
    EXPECT_EQ(payload, expected.bytes());
    EXPECT_EQ(built.fileDict().at("a.lua").hash.size(), 32u);
}

TEST(LuaScriptTest, ZeroEntriesIsAValidPackage) {
    PayloadWriter writer(0);
    writer.WriteInt32(5);
    writer.WriteString("d41d8cd98f00b204e9800998ecf8427e");
    writer.WriteInt32(0);
    LuaScript script = MakePackage({{"old.lua", "x"}});
    script.LoadFrom(Encipher(writer));
    EXPECT_TRUE(script.fileDict().empty());
    EXPECT_EQ(script.scriptVersion(), 5);
    EXPECT_EQ(script.scriptHashCode(), "d41d8cd98f00b204e9800998ecf8427e");

    // The writer's own empty package reads back the same way.
    LuaScript empty;
    script.LoadFrom(empty.GetEncryptByte(9));
    EXPECT_TRUE(script.fileDict().empty());
    EXPECT_EQ(script.scriptVersion(), 9);
}

TEST(LuaScriptTest, LoadingReplacesThePreviousTable) {
    const Bytes first = MakePackage({{"a.lua", "1"}, {"b.lua", "2"}}, 1).GetEncryptByte();
    const Bytes second = MakePackage({{"c.lua", "3"}}, 2).GetEncryptByte();
    LuaScript script;
    script.LoadFrom(first);
    const LuaScript::FileDict once = script.fileDict();
    script.LoadFrom(first);
    EXPECT_EQ(script.fileDict(), once);
    script.LoadFrom(second);
    EXPECT_EQ(script.fileDict().size(), 1u);
    EXPECT_TRUE(script.Load("c.lua").has_value());
    EXPECT_EQ(script.scriptVersion(), 2);
}

TEST(LuaScriptTest, EmptyInputFailsAtTheVersionField) {
    LuaScript script;
    try {
        script.LoadFrom(Bytes{});
        FAIL() << "an empty package was accepted";
    } catch (const ScriptPackageError& error) {
        EXPECT_NE(std::string(error.what()).find("version"), std::string::npos) << error.what();
    }
}

TEST(LuaScriptTest, DamagedPackagesFailAndKeepThePreviousContents) {
    const Bytes lz4OfX{0x10, 'x'};  // one literal
    auto header = [](std::int32_t count) {
        PayloadWriter writer(0);
        writer.WriteInt32(2);
        writer.WriteString("hash");
        writer.WriteInt32(count);
        return writer;
    };
    PayloadWriter repeated = header(2);
    WriteEntry(repeated, "a.lua", 1, lz4OfX);
    WriteEntry(repeated, "a.lua", 1, lz4OfX);
    PayloadWriter tooFew = header(3);
    WriteEntry(tooFew, "a.lua", 1, lz4OfX);
    PayloadWriter negativeCount = header(-1);
    PayloadWriter hugeCount = header(0x7FFFFFFF);
    PayloadWriter negativeLength = header(1);
    WriteEntry(negativeLength, "a.lua", -5, lz4OfX);
    PayloadWriter dataPastEnd = header(1);
    dataPastEnd.WriteString("a.lua");
    dataPastEnd.WriteString("h");
    dataPastEnd.WriteInt32(1);
    dataPastEnd.WriteInt32(1000);
    dataPastEnd.WriteBytes(lz4OfX);
    PayloadWriter negativeDataLength = header(1);
    negativeDataLength.WriteString("a.lua");
    negativeDataLength.WriteString("h");
    negativeDataLength.WriteInt32(1);
    negativeDataLength.WriteInt32(-1);
    PayloadWriter badStringLength(0);
    badStringLength.WriteInt32(2);
    badStringLength.WriteBytes(Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01});

    const struct {
        const char* what;
        const PayloadWriter& payload;
    } cases[] = {
        {"a name repeats", repeated},
        {"fewer entries than counted", tooFew},
        {"negative count", negativeCount},
        {"huge count", hugeCount},
        {"negative uncompressed length", negativeLength},
        {"data runs past the end", dataPastEnd},
        {"negative data length", negativeDataLength},
        {"malformed string length", badStringLength},
    };
    const LuaScript original = MakePackage({{"keep.lua", "kept"}}, 1);
    for (const auto& c : cases) {
        LuaScript script;
        script.LoadFrom(original.GetEncryptByte());
        EXPECT_THROW(script.LoadFrom(Encipher(c.payload)), ScriptPackageError) << c.what;
        EXPECT_EQ(script.fileDict(), original.fileDict()) << c.what;
        EXPECT_EQ(script.scriptVersion(), 1) << c.what;
    }
}

TEST(LuaScriptTest, WrongKeyFailsAndKeepsThePreviousContents) {
    const LuaScript original = MakePackage({{"keep.lua", "kept"}});
    LuaScript other(ToBytes("another-key-0123"));
    other.AddScript("new.lua", ToBytes("new"));
    LuaScript script;
    script.LoadFrom(original.GetEncryptByte());
    EXPECT_THROW(script.LoadFrom(other.GetEncryptByte()), CipherError);
    EXPECT_EQ(script.fileDict(), original.fileDict());
}

TEST(LuaScriptTest, CorruptBlockFailsOnlyThatScript) {
    PayloadWriter writer(0);
    writer.WriteInt32(1);
    writer.WriteString("hash");
    writer.WriteInt32(4);
    WriteEntry(writer, "good.lua", 1, Bytes{0x10, 'x'});
    WriteEntry(writer, "short.lua", 2, Bytes{0x10, 'x'});        // decodes to 1 byte, not 2
    WriteEntry(writer, "garbage.lua", 4, Bytes{0xF0, 1, 2, 3});  // literal run past the input
    WriteEntry(writer, "overlong.lua", 1 << 30, Bytes{0x10, 'x'});
    LuaScript script;
    script.LoadFrom(Encipher(writer));
    EXPECT_EQ(ToText(*script.Load("good.lua")), "x");
    for (const char* name : {"short.lua", "garbage.lua", "overlong.lua"}) {
        EXPECT_THROW(script.Load(name), ScriptPackageError) << name;
    }
}

// Every entry in name order, with the bytes Load gives, through one reused buffer: a
// short script after a long one must not show the long one's tail.
TEST(LuaScriptTest, ForEachScriptVisitsEveryEntryWithItsOwnBytes) {
    const LuaScript script = MakePackage({{"b/long.lua", std::string(3000, 'l') + "end"},
                                          {"a.lua", "return 1"},
                                          {"c.lua", "x"},
                                          {"empty.lua", ""}});
    std::vector<std::pair<std::string, std::string>> seen;
    script.ForEachScript([&](const LuaFileInfo& entry, std::span<const std::uint8_t> bytes) {
        seen.emplace_back(entry.name, std::string(bytes.begin(), bytes.end()));
    });
    std::vector<std::pair<std::string, std::string>> expected;
    for (const auto& [name, info] : script.fileDict())
        expected.emplace_back(name, ToText(*script.Load(name)));
    EXPECT_EQ(seen, expected);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[2].first, "c.lua");
    EXPECT_EQ(seen[2].second, "x");
}

TEST(LuaScriptTest, ForEachScriptStopsAtACorruptBlock) {
    PayloadWriter writer(0);
    writer.WriteInt32(1);
    writer.WriteString("hash");
    writer.WriteInt32(3);
    WriteEntry(writer, "a.lua", 1, Bytes{0x10, 'x'});
    WriteEntry(writer, "b.lua", 2, Bytes{0x10, 'x'});  // decodes to 1 byte, not 2
    WriteEntry(writer, "c.lua", 1, Bytes{0x10, 'y'});
    LuaScript script;
    script.LoadFrom(Encipher(writer));
    std::vector<std::string> visited;
    EXPECT_THROW(script.ForEachScript([&](const LuaFileInfo& entry, std::span<const std::uint8_t>) {
        visited.push_back(entry.name);
    }),
                 ScriptPackageError);
    EXPECT_EQ(visited, std::vector<std::string>{"a.lua"});
}

TEST(LuaScriptTest, EmptyScriptRoundTrips) {
    LuaScript script;
    script.LoadFrom(MakePackage({{"empty.lua", ""}}).GetEncryptByte());
    EXPECT_EQ(script.fileDict().at("empty.lua").uncompressLength, 0);
    EXPECT_EQ(script.Load("empty.lua"), Bytes{});
}

TEST(LuaScriptTest, DirectoryGivesEveryLuaFileByRelativeSlashPath) {
    TempDir dir;
    dir.Write("GameLaunch.lua", "launch");
    dir.Write("net/http/client.lua", "client");
    dir.Write("readme.txt", "not a script");
    dir.Write("upper.LUA", "ending is case-sensitive");
    dir.Write("lua", "no ending");

    LuaScript script = MakePackage({{"stale.lua", "gone"}});
    script.LoadFromDir(dir.path().string());
    std::vector<std::string> names;
    for (const auto& entry : script.fileDict()) {
        names.push_back(entry.first);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"GameLaunch.lua", "net/http/client.lua"}));
    EXPECT_EQ(ToText(*script.Load("net/http/client.lua")), "client");
    EXPECT_THROW(script.AddLoadFromDir(dir.path().string()), ScriptPackageError);
}

TEST(LuaScriptTest, FileOperations) {
    TempDir dir;
    const std::string path = (dir.path() / "gameres" / "script").string();
    const LuaScript built = MakePackage({{"a.lua", "A"}}, 4);
    const Bytes written = built.SaveToFile(path);
    EXPECT_EQ(written, built.GetEncryptByte());

    auto created = LuaScript::CreataFrom(path);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->fileDict(), built.fileDict());
    EXPECT_EQ(created->scriptVersion(), 4);
    EXPECT_EQ(LuaScript::CreataFrom((dir.path() / "missing").string()), nullptr);

    LogCapture log;
    LuaScript script = MakePackage({{"keep.lua", "k"}});
    const std::string missing = (dir.path() / "missing").string();
    script.LoadFrom(missing);
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].message, "脚本文件不存在 " + missing);
    EXPECT_EQ(log.entries()[0].severity, engine::LogSeverity::Error);
    EXPECT_TRUE(script.Load("keep.lua").has_value());

    script.LoadFrom(path);
    EXPECT_EQ(script.fileDict(), built.fileDict());
}

}  // namespace
}  // namespace Tessel
