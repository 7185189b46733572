#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "common.pb.h"
#include "legacy.pb.h"
#include "platform/script/Errors.h"
#include "platform/script/LuaState.h"
#include "platform/script/NativeModules.h"
#include "player.pb.h"
#include "tests/platform/script/ScriptTestSupport.h"
#include "wire.pb.h"

namespace script {
namespace {

using google::protobuf::util::MessageDifferencer;
using testing::InstalledLoader;

std::string ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void SetGlobalString(LuaState& state, const char* name, const std::string& bytes) {
    lua_pushlstring(state.L(), bytes.data(), bytes.size());
    lua_setglobal(state.L(), name);
}

std::string GlobalBytes(LuaState& state, const char* name) {
    lua_getglobal(state.L(), name);
    size_t size = 0;
    const char* data = lua_tolstring(state.L(), -1, &size);
    std::string bytes(data ? data : "", size);
    lua_pop(state.L(), 1);
    return bytes;
}

class PbTest : public ::testing::Test {
  protected:
    InstalledLoader installed;
    LuaState state;

    void SetUp() override {
        state.OpenModule(luaopen_pb);
        state.SetTop(0);
        SetGlobalString(state, "gameSet", ReadFile(TESSEL_PB_GAME_SET));
        Run("assert(pb.load(gameSet))");
    }
    void Run(const std::string& source) { state.DoString(source); }
    // The message of the error the chunk raises (empty when it raises none).
    std::string ErrorOf(const std::string& source) {
        try {
            Run(source);
        } catch (const LuaException& error) {
            return error.message();
        }
        return {};
    }
    // Encodes the Lua table constructor as `type` and returns the bytes.
    std::string Encoded(const std::string& type, const std::string& table) {
        Run("bytes = pb.encode('" + type + "', " + table + ")");
        return GlobalBytes(state, "bytes");
    }
};

TEST_F(PbTest, ModuleAndSubmodulesAreRegistered) {
    Run(R"(assert(require('pb') == pb and type(pb.encode) == 'function')
        for _, name in ipairs { 'pb.io', 'pb.conv', 'pb.buffer', 'pb.slice', 'pb.unsafe' } do
            assert(type(require(name)) == 'table', name)
        end
        assert(type(require('pb.slice').new) == 'function' and type(require('pb.io').read) == 'function'))");
}

TEST_F(PbTest, LuaTablesEncodeAsTheGeneratedClassesRead) {
    const std::string bytes = Encoded("game.Player", R"({
        name = 'Ann', uid = -5, coins = '18446744073709551615', level = -7, online = true,
        score = 2.5, avatar = '\0\255', pos = { x = 1.5, y = -2 },
        items = { { id = 1, kind = 'KIND_SWORD', count = 3 }, { id = 2, kind = 2 } },
        stats = { hp = 10, mp = 0 }, notes = { [7] = 'seven', ['-9007199254740993'] = 'far' },
        party = 4, scores = { 3, 1, 2 }, stamp = 2^60, kind = 'KIND_SHIELD',
        buddy = { name = 'Bo' }, lives = 0, target = 'party', nick = 'ignored' })");
    game::Player player;
    ASSERT_TRUE(player.ParseFromString(bytes));
    EXPECT_EQ(player.name(), "Ann");
    EXPECT_EQ(player.uid(), -5);
    EXPECT_EQ(player.coins(), UINT64_MAX);
    EXPECT_EQ(player.level(), -7);
    EXPECT_TRUE(player.online());
    EXPECT_EQ(player.score(), 2.5);
    EXPECT_EQ(player.avatar(), std::string("\0\xff", 2));
    EXPECT_EQ(player.pos().x(), 1.5f);
    EXPECT_EQ(player.pos().y(), -2.f);
    ASSERT_EQ(player.items_size(), 2);
    EXPECT_EQ(player.items(0).kind(), game::KIND_SWORD);
    EXPECT_EQ(player.items(0).count(), 3u);
    EXPECT_EQ(player.items(1).kind(), game::KIND_SHIELD);
    EXPECT_EQ(player.stats().at("hp"), 10);
    EXPECT_EQ(player.stats().count("mp"), 1u);
    EXPECT_EQ(player.notes().at(7), "seven");
    EXPECT_EQ(player.notes().at(-9007199254740993), "far");
    EXPECT_EQ(player.target_case(), game::Player::kParty);
    EXPECT_EQ(player.party(), 4);
    EXPECT_EQ(std::vector<int>(player.scores().begin(), player.scores().end()),
              (std::vector<int>{3, 1, 2}));
    EXPECT_EQ(player.stamp(), uint64_t{1} << 60);
    EXPECT_EQ(player.kind(), game::KIND_SHIELD);
    EXPECT_EQ(player.buddy().name(), "Bo");
    EXPECT_TRUE(player.has_lives());  // proto3 optional: present even when zero
}

TEST_F(PbTest, WireBytesDecodeToTablesAndBack) {
    game::Player player;
    player.set_name("Cy");
    player.set_uid(INT64_MIN);
    player.set_coins(9007199254740992);  // 2^53: still exact
    player.mutable_pos()->set_y(0.25f);
    player.add_items()->set_kind(static_cast<game::Kind>(9));  // unknown to the open enum
    (*player.mutable_stats())["hp"] = 3;
    (*player.mutable_notes())[9007199254740993] = "big";
    player.set_guild("owls");
    player.add_scores(0);
    SetGlobalString(state, "bytes", player.SerializeAsString());
    Run(R"(p = pb.decode('game.Player', bytes)
        assert(p.name == 'Cy' and p.uid == '-9223372036854775808' and p.coins == 2^53)
        -- proto3 zero values are filled in; messages and oneof members are not
        assert(p.online == false and p.level == 0 and p.score == 0 and p.avatar == '')
        assert(p.kind == 'KIND_NONE' and p.buddy == nil and p.party == nil and p.lives == nil)
        assert(p.pos.y == 0.25 and p.pos.x == 0)
        assert(#p.items == 1 and p.items[1].kind == 9 and p.items[1].id == 0)
        assert(p.stats.hp == 3 and p.notes['9007199254740993'] == 'big')
        assert(p.guild == 'owls' and p.target == 'guild' and #p.scores == 1 and p.scores[1] == 0)
        again = pb.encode('game.Player', p))");
    game::Player back;
    ASSERT_TRUE(back.ParseFromString(GlobalBytes(state, "again")));
    EXPECT_TRUE(MessageDifferencer::Equals(back, player)) << back.DebugString();
}

// One value per row: what Lua encodes, what the generated class must read, and what
// decoding those bytes gives back in Lua.
TEST_F(PbTest, ScalarEdgeValuesMatchTheGeneratedClasses) {
    using wire::Scalars;
    const struct {
        const char* field;
        const char* value;
        const char* decoded;  // a Lua expression over `v`, the decoded value
        std::function<bool(const Scalars&)> check;
    } cases[] = {
        {"i32", "-2^31", "v == -2^31", [](const Scalars& m) { return m.i32() == INT32_MIN; }},
        {"i32", "2^31 - 1", "v == 2^31 - 1", [](const Scalars& m) { return m.i32() == INT32_MAX; }},
        {"i32", "'-0x10'", "v == -16", [](const Scalars& m) { return m.i32() == -16; }},
        {"i64", "'-9223372036854775808'", "v == '-9223372036854775808'",
         [](const Scalars& m) { return m.i64() == INT64_MIN; }},
        {"i64", "'9223372036854775807'", "v == '9223372036854775807'",
         [](const Scalars& m) { return m.i64() == INT64_MAX; }},
        {"i64", "2^53", "v == 2^53",
         [](const Scalars& m) { return m.i64() == (int64_t{1} << 53); }},
        {"i64", "'9007199254740993'", "v == '9007199254740993'",
         [](const Scalars& m) { return m.i64() == 9007199254740993; }},
        {"i64", "'#-9007199254740993'", "v == '-9007199254740993'",
         [](const Scalars& m) { return m.i64() == -9007199254740993; }},
        {"u32", "4294967295", "v == 4294967295",
         [](const Scalars& m) { return m.u32() == UINT32_MAX; }},
        {"u64", "'18446744073709551615'", "v == '18446744073709551615'",
         [](const Scalars& m) { return m.u64() == UINT64_MAX; }},
        {"u64", "'#0xffffffffffffffff'", "v == '18446744073709551615'",
         [](const Scalars& m) { return m.u64() == UINT64_MAX; }},
        {"s32", "-2^31", "v == -2^31", [](const Scalars& m) { return m.s32() == INT32_MIN; }},
        {"s32", "2^31 - 1", "v == 2^31 - 1", [](const Scalars& m) { return m.s32() == INT32_MAX; }},
        {"s64", "'-9223372036854775808'", "v == '-9223372036854775808'",
         [](const Scalars& m) { return m.s64() == INT64_MIN; }},
        {"s64", "-1", "v == -1", [](const Scalars& m) { return m.s64() == -1; }},
        {"f32", "4294967295", "v == 4294967295",
         [](const Scalars& m) { return m.f32() == UINT32_MAX; }},
        {"f64", "'18446744073709551615'", "v == '18446744073709551615'",
         [](const Scalars& m) { return m.f64() == UINT64_MAX; }},
        {"sf32", "-2^31", "v == -2^31", [](const Scalars& m) { return m.sf32() == INT32_MIN; }},
        {"sf64", "'-9223372036854775808'", "v == '-9223372036854775808'",
         [](const Scalars& m) { return m.sf64() == INT64_MIN; }},
        {"fl", "1/0", "v == 1/0",
         [](const Scalars& m) { return std::isinf(m.fl()) && m.fl() > 0; }},
        {"fl", "-1/0", "v == -1/0",
         [](const Scalars& m) { return std::isinf(m.fl()) && m.fl() < 0; }},
        {"fl", "0/0", "v ~= v", [](const Scalars& m) { return std::isnan(m.fl()); }},
        {"fl", "3.4028234663852886e38", "v == 3.4028234663852886e38",
         [](const Scalars& m) { return m.fl() == 3.4028234663852886e38f; }},
        {"db", "0/0", "v ~= v", [](const Scalars& m) { return std::isnan(m.db()); }},
        {"db", "-1/0", "v == -1/0", [](const Scalars& m) { return std::isinf(m.db()); }},
        {"db", "5e-324", "v == 5e-324", [](const Scalars& m) { return m.db() == 5e-324; }},
        {"b", "true", "v == true", [](const Scalars& m) { return m.b(); }},
        {"str", "string.rep('x', 65536)", "v == string.rep('x', 65536)",
         [](const Scalars& m) { return m.str() == std::string(65536, 'x'); }},
        {"raw", "'\\0\\255'", "v == '\\0\\255'",
         [](const Scalars& m) { return m.raw() == std::string("\0\xff", 2); }},
    };
    for (const auto& c : cases) {
        const std::string bytes =
            Encoded("wire.Scalars", std::string("{ ") + c.field + " = " + c.value + " }");
        Scalars message;
        ASSERT_TRUE(message.ParseFromString(bytes)) << c.field << " = " << c.value;
        EXPECT_TRUE(c.check(message))
            << c.field << " = " << c.value << ": " << message.ShortDebugString();
        Run(std::string("v = pb.decode('wire.Scalars', bytes).") + c.field + "; ok = " + c.decoded);
        EXPECT_TRUE(state.GetGlobal("ok").asBool()) << c.field << " = " << c.value;
    }
}

TEST_F(PbTest, ZeroValuesOfProto3AreNotWrittenUnlessAsked) {
    EXPECT_EQ(Encoded("wire.Scalars", "{ i32 = 0, str = '', b = false, db = 0, raw = '' }"), "");
    // -0.0 is not the zero bit pattern, so it is written.
    EXPECT_EQ(Encoded("wire.Scalars", "{ db = -0.0 }"), std::string("\x61\0\0\0\0\0\0\0\x80", 9));
    Run("pb.option('encode_default_values')");
    EXPECT_EQ(Encoded("wire.Scalars", "{ i32 = 0, b = false }"), std::string("\x08\0\x68\0", 4));
}

TEST_F(PbTest, IntegersOutOfRangeOrOfTheWrongTypeAreRefused) {
    const struct {
        const char* table;
        const char* message;
    } cases[] = {
        {"{ i32 = 2^31 }", "field 'i32' of .wire.Scalars: expected an integer in range of int32"},
        {"{ i32 = -2^31 - 1 }", "in range of int32"},
        {"{ i32 = 1.5 }", "in range of int32"},
        {"{ u32 = -1 }", "in range of uint32"},
        {"{ u32 = 2^32 }", "in range of uint32"},
        {"{ i64 = 2^63 }", "in range of int64"},
        {"{ i64 = '9223372036854775808' }", "is not an integer in range of int64"},
        {"{ u64 = -1 }", "in range of uint64"},
        {"{ u64 = '18446744073709551616' }", "in range of uint64"},
        {"{ u64 = '12x' }", "'12x' is not an integer in range of uint64"},
        {"{ s32 = 2^31 }", "in range of sint32"},
        {"{ f32 = -1 }", "in range of fixed32"},
        {"{ sf64 = 1/0 }", "in range of sfixed64"},
        {"{ i32 = {} }", "expected an integer, got table"},
        {"{ b = 'yes' }", "field 'b' of .wire.Scalars: expected a boolean, got string"},
        {"{ str = 5 }", "field 'str' of .wire.Scalars: expected a string, got number"},
        {"{ db = 'x' }", "field 'db' of .wire.Scalars: expected a number, got string"},
    };
    for (const auto& c : cases) {
        const std::string error =
            ErrorOf(std::string("pb.encode('wire.Scalars', ") + c.table + ")");
        EXPECT_NE(error.find(c.message), std::string::npos) << c.table << " -> " << error;
    }
}

TEST_F(PbTest, RepeatedFieldsArePackedAsDeclaredAndReadEitherWay) {
    const struct {
        const char* table;
        std::string bytes;
    } cases[] = {
        {"{ i32 = { 1, 2 } }", std::string("\x0a\x02\x01\x02", 4)},
        {"{ loose = { 1, 2 } }", std::string("\x28\x01\x28\x02", 4)},
        {"{ s64 = { -1 } }", std::string("\x12\x01\x01", 3)},
        {"{ b = { true, false } }", std::string("\x22\x02\x01\x00", 4)},
        {"{ str = { 'a', '' } }", std::string("\x32\x01"
                                              "a"
                                              "\x32\x00",
                                              5)},
        {"{ i32 = {} }", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Encoded("wire.Lists", c.table), c.bytes) << c.table;

    wire::Lists lists;
    ASSERT_TRUE(lists.ParseFromString(Encoded("wire.Lists", "{ db = { 0.5, -1 }, f32 = { 7 } }")));
    EXPECT_EQ(lists.db(1), -1.0);
    EXPECT_EQ(lists.f32(0), 7u);
    // A packed field sent unpacked, and the other way round, both read.
    SetGlobalString(state, "unpacked", std::string("\x08\x01\x08\x02\x2a\x02\x03\x04", 8));
    Run(R"(local l = pb.decode('wire.Lists', unpacked)
        assert(#l.i32 == 2 and l.i32[2] == 2 and #l.loose == 2 and l.loose[1] == 3))");
}

TEST_F(PbTest, MapsOfEveryKeyTypeRoundTrip) {
    const std::string bytes = Encoded("wire.Maps", R"({
        by_i32 = { [-1] = 'minus' }, by_i64 = { ['-9223372036854775808'] = 1 },
        by_u32 = { [4294967295] = 2 }, by_u64 = { ['18446744073709551615'] = 3 },
        by_s32 = { [-5] = 4 }, by_s64 = { [-6] = 5 }, by_f32 = { [7] = 6 }, by_f64 = { [8] = 7 },
        by_sf32 = { [-9] = 8 }, by_sf64 = { [-10] = 9 }, by_bool = { [true] = 10, [false] = 11 },
        by_str = { a = { value = 1, next = { value = 2 } }, [''] = {} } })");
    wire::Maps maps;
    ASSERT_TRUE(maps.ParseFromString(bytes));
    EXPECT_EQ(maps.by_i32().at(-1), "minus");
    EXPECT_EQ(maps.by_i64().at(INT64_MIN), 1);
    EXPECT_EQ(maps.by_u32().at(UINT32_MAX), 2);
    EXPECT_EQ(maps.by_u64().at(UINT64_MAX), 3);
    EXPECT_EQ(maps.by_s32().at(-5), 4);
    EXPECT_EQ(maps.by_s64().at(-6), 5);
    EXPECT_EQ(maps.by_f32().at(7), 6);
    EXPECT_EQ(maps.by_f64().at(8), 7);
    EXPECT_EQ(maps.by_sf32().at(-9), 8);
    EXPECT_EQ(maps.by_sf64().at(-10), 9);
    EXPECT_EQ(maps.by_bool().at(false), 11);
    EXPECT_EQ(maps.by_str().at("a").next().value(), 2);
    EXPECT_EQ(maps.by_str().count(""), 1u);
    Run(R"(local m = pb.decode('wire.Maps', bytes)
        assert(m.by_i32[-1] == 'minus' and m.by_i64['-9223372036854775808'] == 1)
        assert(m.by_u64['18446744073709551615'] == 3 and m.by_bool[true] == 10 and m.by_bool[false] == 11)
        assert(m.by_str.a.next.value == 2 and m.by_str[''].value == 0))");
    // An entry without key or value reads as the zero values.
    SetGlobalString(state, "empty", std::string("\x0a\x00", 2));
    Run("assert(pb.decode('wire.Maps', empty).by_i32[0] == '')");
}

TEST_F(PbTest, NestingIsBoundedBothWays) {
    Run(R"(local head = {}
        local node = head
        for i = 1, 99 do node.value = i; node.next = {}; node = node.next end
        deep = pb.encode('wire.Node', head)
        local n = pb.decode('wire.Node', deep)
        for i = 1, 98 do n = n.next end
        assert(n.value == 99))");
    EXPECT_NE(ErrorOf("local p = {}; p.next = p; pb.encode('wire.Node', p)")
                  .find("messages nested deeper than 100"),
              std::string::npos);
    // 101 nested Node.next on the wire.
    std::string nested;
    for (int i = 0; i < 101; ++i) {
        std::string length;
        for (size_t n = nested.size();; n >>= 7) {
            length.push_back(static_cast<char>((n & 0x7f) | (n >= 0x80 ? 0x80 : 0)));
            if (n < 0x80)
                break;
        }
        nested = "\x12" + length + nested;
    }
    SetGlobalString(state, "nested", nested);
    EXPECT_NE(ErrorOf("pb.decode('wire.Node', nested)").find("messages nested deeper than 100"),
              std::string::npos);
}

TEST_F(PbTest, UnknownFieldsAreSkippedWhateverTheirWireType) {
    // Unknown 20 (varint), 21 (fixed64), 22 (bytes), 23 (group holding a varint),
    // 24 (fixed32), then the known name.
    const std::string bytes(
        "\xa0\x01\x05"
        "\xa9\x01\x01\x02\x03\x04\x05\x06\x07\x08"
        "\xb2\x01\x02zz"
        "\xbb\x01\x08\x01\xbc\x01"
        "\xc5\x01\x01\x02\x03\x04"
        "\x0a\x02Jo",
        34);
    SetGlobalString(state, "bytes", bytes);
    Run("local p = pb.decode('game.Player', bytes); assert(p.name == 'Jo' and p[20] == nil)");
}

TEST_F(PbTest, OneofTakesTheLastMemberAndEncodeIgnoresItsNameKey) {
    game::Player first;
    first.set_guild("owls");
    game::Player second;
    second.set_party(3);
    SetGlobalString(state, "bytes", first.SerializeAsString() + second.SerializeAsString());
    Run(R"(p = pb.decode('game.Player', bytes)
        assert(p.party == 3 and p.guild == nil and p.target == 'party'))");
    game::Player back;
    ASSERT_TRUE(back.ParseFromString(Encoded("game.Player", "p")));
    EXPECT_EQ(back.target_case(), game::Player::kParty);
    EXPECT_EQ(back.party(), 3);
}

TEST_F(PbTest, Proto2DefaultsApplyWhenAsked) {
    Run(R"(local d = pb.decode('legacy.Defaults', '')
        assert(next(d) == nil)  -- proto2: no default values unless asked
        local t = pb.defaults('legacy.Defaults')
        assert(t.count == -5 and t.label == 'hi' and t.on == true and t.ratio == 1.5)
        assert(t.color == 'GREEN' and t.big == '18446744073709551615' and t.many == nil)
        pb.option('use_default_values')
        d = pb.decode('legacy.Defaults', '\8\7')
        assert(d.count == 7 and d.label == 'hi' and d.color == 'GREEN' and d.child == nil)
        pb.option('enum_as_value')
        assert(pb.decode('legacy.Defaults', '').color == 2)
        pb.option('enum_as_name')
        pb.option('use_default_metatable')
        d = pb.decode('legacy.Defaults', '')
        assert(rawget(d, 'label') == nil and d.label == 'hi')
        pb.option('no_default_values')
        d = pb.decode('wire.Scalars', '')
        assert(next(d) == nil))");
}

TEST_F(PbTest, OptionsChangeHowValuesDecode) {
    game::Player player;
    player.set_uid(-(int64_t{1} << 40));
    player.set_coins(5);
    SetGlobalString(state, "bytes", player.SerializeAsString());
    const struct {
        const char* option;
        const char* check;  // over p, the decoded player
    } cases[] = {
        {"int64_as_number", "p.uid == -2^40 and p.coins == 5"},
        {"int64_as_string", "p.uid == '#-1099511627776' and p.coins == 5"},
        {"int64_as_hexstring", "p.uid == '#-0x10000000000' and p.coins == 5"},
        {"enum_as_value", "p.kind == 0"},
        {"enum_as_name", "p.kind == 'KIND_NONE'"},
        {"no_default_values", "p.name == nil and p.items == nil"},
        {"decode_default_array", "type(p.items) == 'table' and next(p.stats) == nil"},
        {"decode_default_message", "p.pos.x == nil and p.buddy.pos.y == nil and p.guild == nil"},
        {"use_default_values", "p.buddy.pos.x == 0 and p.buddy.buddy == nil and p.name == ''"},
    };
    for (const auto& c : cases) {
        Run(std::string("pb.option('") + c.option +
            "'); p = pb.decode('game.Player', bytes); ok = " + c.check);
        EXPECT_TRUE(state.GetGlobal("ok").asBool()) << c.option << ": " << c.check;
    }
    EXPECT_NE(ErrorOf("pb.option('no_such_option')").find("unknown option 'no_such_option'"),
              std::string::npos);
}

TEST_F(PbTest, EncodeOrderWritesFieldsByNumber) {
    Run("pb.option('encode_order')");
    EXPECT_EQ(Encoded("wire.Scalars", "{ b = true, i32 = 1, raw = 'r', u32 = 2 }"),
              std::string("\x08\x01\x18\x02\x68\x01\x7a\x01r", 9));
}

TEST_F(PbTest, HooksRunWhenEnabled) {
    Run(R"(pb.hook('game.Vec', function(t) t.sum = t.x + t.y; return t end)
        pb.encode_hook('game.Vec', function(t) return { x = t[1], y = t[2] } end)
        local bytes = pb.encode('game.Player', { pos = { 1, 2 } })
        assert(pb.decode('game.Player', bytes).pos.sum == nil)  -- hooks are off by default
        pb.option('enable_hooks')
        bytes = pb.encode('game.Player', { pos = { 1, 2 } })
        local p = pb.decode('game.Player', bytes)
        assert(p.pos.x == 1 and p.pos.y == 2 and p.pos.sum == 3)
        assert(type(pb.hook('game.Vec')) == 'function')
        pb.hook('game.Vec', nil)
        assert(pb.hook('game.Vec') == nil and pb.decode('game.Player', bytes).pos.sum == nil)
        pb.hook('game.Vec', function() error('hook says no') end)
        local ok, message = pcall(pb.decode, 'game.Player', bytes)
        assert(not ok and message:find('hook says no'), message)
        pb.hook('game.Vec', function() pb.clear() end)
        ok, message = pcall(pb.decode, 'game.Player', bytes)
        assert(not ok and message:find('pb.clear is not allowed inside a pb hook'), message)
        assert(pb.type('game.Vec')))");
}

TEST_F(PbTest, SchemaReflection) {
    Run(R"(assert(select('#', pb.type('game.Kind')) == 3)
        local name, base, kind = pb.type('game.Item')
        assert(name == '.game.Item' and base == 'Item' and kind == 'message')
        assert(select(3, pb.type('.game.Kind')) == 'enum')
        assert(select(3, pb.type('game.Player.StatsEntry')) == 'map')
        assert(pb.type('game.Nope') == nil)
        local seen = {}
        for n, b, k in pb.types() do seen[n] = k end
        assert(seen['.game.Player'] == 'message' and seen['.legacy.Color'] == 'enum')
        local fields = {}
        for n, number, t, default, label, oneof in pb.fields('game.Player') do
            fields[n] = { number, t, label, oneof }
        end
        assert(fields.items[1] == 9 and fields.items[2] == '.game.Item' and fields.items[3] == 'repeated')
        assert(fields.scores[3] == 'packed' and fields.stats[2] == '.game.Player.StatsEntry')
        assert(fields.party[4] == 'target' and fields.kind[2] == '.game.Kind' and fields.uid[2] == 'int64')
        local n, number, t, default = pb.field('legacy.Defaults', 'count')
        assert(n == 'count' and number == 1 and t == 'int32' and default == '-5')
        assert(pb.field('legacy.Login', 1) == 'account' and select(5, pb.field('legacy.Login', 1)) == 'required')
        assert(pb.field('legacy.Login', 'nope') == nil)
        local values = {}
        for name, number in pb.fields('legacy.Color') do values[name] = number end
        assert(values.RED == 1 and values.GREEN == 2)
        assert(pb.enum('legacy.Color', 'GREEN') == 2 and pb.enum('legacy.Color', 1) == 'RED')
        assert(pb.enum('legacy.Color', 9) == nil)
        assert(pb.typefmt('sint64') == 'J' and pb.typefmt('string') == 's' and pb.typefmt('x') == nil))");
}

TEST_F(PbTest, ClearForgetsOneTypeOrAll) {
    Run(R"(pb.clear('game.Item')
        assert(pb.type('game.Item') == nil and pb.type('game.Player'))
        -- A field of the cleared type is skipped on decode and refused on encode.
        assert(pb.decode('game.Player', '\74\2\8\1').items == nil)
        local ok, message = pcall(pb.encode, 'game.Player', { items = { {} } })
        assert(not ok and message:find("type '.game.Item' is not loaded"), message)
        assert(pb.load(gameSet) and #pb.decode('game.Player', '\74\2\8\1').items == 1)
        pb.clear()
        assert(pb.type('game.Player') == nil)
        ok, message = pcall(pb.encode, 'game.Player', {})
        assert(not ok and message:find("type 'game.Player' does not exist"), message))");
}

// The sets protoc wrote, edited as FileDescriptorSets.
google::protobuf::FileDescriptorSet GameSet() {
    google::protobuf::FileDescriptorSet set;
    EXPECT_TRUE(set.ParseFromString(ReadFile(TESSEL_PB_GAME_SET)));
    return set;
}

TEST_F(PbTest, LoadReportsThePositionAndResolvesTypesLoadedLater) {
    Run(R"(ok, pos = pb.load(gameSet); assert(ok and pos == #gameSet)
        ok, pos = pb.load('\10\5ab'); assert(not ok and pos == 0)
        ok, pos = pb.load('\10\0\10\5ab'); assert(not ok and pos == 2))");
    // player.proto alone: Vec and Kind come later.
    google::protobuf::FileDescriptorSet players;
    google::protobuf::FileDescriptorSet commons;
    const google::protobuf::FileDescriptorSet game = GameSet();
    for (const auto& file : game.file())
        *(file.name() == "common.proto" ? commons : players).add_file() = file;
    // What a schema compiler in Lua may write, which a strict descriptor pool refuses: a
    // default on a repeated field, and an extension of a type not loaded yet.
    auto* item = players.mutable_file(0)->mutable_message_type(0);
    ASSERT_EQ(item->name(), "Item");
    item->mutable_field(0)->set_default_value("3");
    auto* extension = players.mutable_file(0)->add_extension();
    extension->set_name("shine");
    extension->set_number(100);
    extension->set_label(google::protobuf::FieldDescriptorProto::LABEL_OPTIONAL);
    extension->set_type(google::protobuf::FieldDescriptorProto::TYPE_INT32);
    extension->set_extendee(".game.Vec");
    SetGlobalString(state, "players", players.SerializeAsString());
    SetGlobalString(state, "commons", commons.SerializeAsString());
    Run(R"(pb.clear()
        assert(pb.load(players))
        assert(pb.type('game.Vec') == nil)
        local p = pb.decode('game.Player', '\66\2\8\1\10\1x')  -- pos is not known yet
        assert(p.name == 'x' and p.pos == nil)
        assert(pb.load(commons))
        p = pb.decode('game.Player', pb.encode('game.Player', { pos = { x = 2, shine = 7 } }))
        assert(p.pos.x == 2 and p.pos.shine == 7))");
}

TEST_F(PbTest, StatesAreSeparateAndSwappable) {
    Run(R"(local game = pb.state(nil)
        assert(pb.type('game.Player') == nil and tostring(game):find('pb.State'))
        local empty = pb.state(game)
        assert(pb.type('game.Player') and pb.state() == game)
        pb.state(empty)
        assert(pb.type('game.Player') == nil)
        pb.state(game))");
}

TEST_F(PbTest, MalformedBytesAreRefusedCleanly) {
    const struct {
        std::string bytes;
        const char* message;
    } cases[] = {
        {"\x10", "a varint cut short"},
        {"\x10\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01", "a varint cut short or too long"},
        {"\x10\xff\xff\xff\xff\xff\xff\xff\xff\xff\x02", "a varint cut short or too long"},
        {"\x0a\x05"
         "ab",
         "a length past the end"},
        {"\x0a\xff\xff\xff\xff\x0f", "a length past the end"},
        {"\x0f", "an invalid tag"},
        {"\x0e", "an invalid tag"},
        {std::string("\x00", 1), "an invalid tag"},
        {"\x0d\x01\x02\x03\x04", "field 'name' of .game.Player has the wrong wire type"},
        {"\x10\x05\x05", "at offset 2"},  // uid fine, then a varint cut short
        {"\x0c", "an unmatched group end"},
        {"\xa3\x01\x08", "a value cut short"},  // an unknown group without its end
        {std::string("\x42\x02\x0d\x00", 4), "a fixed32 cut short"},  // pos: x cut inside
    };
    for (const auto& c : cases) {
        SetGlobalString(state, "bytes", c.bytes);
        const std::string error = ErrorOf("pb.decode('game.Player', bytes)");
        EXPECT_NE(error.find("invalid bytes for"), std::string::npos) << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST_F(PbTest, EveryCutOfAMessageInsideAFieldIsRefused) {
    game::Player player;
    player.set_name("Dee");
    player.set_uid(-300);
    player.mutable_pos()->set_x(1.f);
    player.add_scores(150);
    player.set_stamp(7);
    const std::string bytes = player.SerializeAsString();
    // Where a field ends a prefix is a whole message.
    std::vector<size_t> ends;
    for (size_t size = 0; size <= bytes.size(); ++size) {
        game::Player prefix;
        if (prefix.ParseFromArray(bytes.data(), static_cast<int>(size)))
            ends.push_back(size);
    }
    for (size_t size = 0; size <= bytes.size(); ++size) {
        SetGlobalString(state, "bytes", bytes.substr(0, size));
        const bool whole = std::find(ends.begin(), ends.end(), size) != ends.end();
        const std::string error = ErrorOf("pb.decode('game.Player', bytes)");
        EXPECT_EQ(error.empty(), whole) << size << ": " << error;
    }
    EXPECT_GE(ends.size(), 5u);
}

TEST_F(PbTest, PackAndUnpackFollowTheFormat) {
    Run(R"(local cases = {
            { 'v', 300, 'AC 02' }, { 'i', -1, 'FF FF FF FF FF FF FF FF FF 01' },
            { 'j', -1, '01' }, { 'J', -2, '03' }, { 'u', 4294967295, 'FF FF FF FF 0F' },
            { 'x', 1, '01 00 00 00' }, { 'y', -2, 'FE FF FF FF' },
            { 'X', '18446744073709551615', 'FF FF FF FF FF FF FF FF' },
            { 'Y', -1, 'FF FF FF FF FF FF FF FF' }, { 'f', 1.5, '00 00 C0 3F' },
            { 'F', 1.5, '00 00 00 00 00 00 F8 3F' }, { 'b', true, '01' },
            { 's', 'ab', '02 61 62' }, { 'c', 'ab', '61 62' }, { 'd', 4294967295, 'FF FF FF FF' },
            { 'I', '-9223372036854775808', '80 80 80 80 80 80 80 80 80 01' },
            { 'U', '#0xff', 'FF 01' }, { 'e', 2, '02' },
        }
        for i, c in ipairs(cases) do
            local hex = pb.tohex(pb.pack(c[1], c[2]))
            assert(hex == c[3], i .. ': ' .. hex)
            local bytes = pb.fromhex(c[3])
            local back = c[1] == 'c' and pb.unpack(bytes, 'c', 2) or pb.unpack(bytes, c[1])
            local want = c[1] == 'U' and 255 or c[2]
            assert(back == want, i .. ': ' .. tostring(back))
        end
        assert(pb.tohex(pb.pack('(vs)', 1, 'a')) == '03 01 01 61')
        assert(pb.tohex(pb.pack(' v v ', 1, 2)) == '01 02')
        local a, b = pb.unpack('\1\2', 'v@')
        assert(a == 1 and b == 2)
        assert(pb.unpack('\1\2\3', '*v', 3) == 3 and pb.unpack('\1\2\3', '+v', 1) == 2)
        assert(select('#', pb.unpack('\1', 'vv')) == 1)  -- the end stops reading
        for _, bad in ipairs { { 'z', 1 }, { 'v', 'x' }, { '(v', 1 }, { 'v)', 1 }, { 'i', 2^31 } } do
            assert(not pcall(pb.pack, bad[1], bad[2]), bad[1])
        end
        assert(not pcall(pb.unpack, '\255', 'v') and not pcall(pb.unpack, '\5a', 's'))
        assert(not pcall(pb.unpack, 'ab', 'c', 3)))");
}

TEST_F(PbTest, BuffersAndSlices) {
    Run(R"(local buffer, slice = require 'pb.buffer', require 'pb.slice'
        local b = buffer.new('\1', 'x')
        assert(#b == 2 and b:len() == 2 and tostring(b):find('pb.Buffer'))
        b:pack('vs', 150, 'hi')
        assert(b:tohex() == '01 78 96 01 02 68 69' and b:result(3, 4) == '\150\1')
        assert(b:tohex(-2) == '68 69')
        b:reset('ab'); assert(b:result() == 'ab')
        -- pb.encode appends to a buffer.
        b:reset()
        assert(pb.encode('game.Vec', { x = 1 }, b) == b and b:tohex() == '0D 00 00 80 3F')
        b:pack('#', 1)
        assert(b:tohex() == '05 0D 00 00 80 3F')
        assert(pb.decode('game.Vec', pb.unpack(b, 's')).x == 1)
        b:delete(); assert(#b == 0)

        local s = slice.new('\10\3\8\150\1\16\2')
        assert(#s == 7 and s:level() == 1)
        assert(s:unpack('v') == 10)
        s:enter()
        assert(s:level() == 2 and #s == 3 and s:unpack('vv') == 8)
        assert(select(2, s:level(2)) == 3)
        local _, level = s:leave()
        assert(level == 1 and s:unpack('vv') == 16)
        assert(s:unpack('v') == nil)
        s:reset('\8\7')
        assert(pb.decode('wire.Scalars', s).i32 == 7)
        s:reset('abcdef', 2, 4)
        assert(s:result() == 'bcd' and s:tohex() == '62 63 64')
        s:enter(2, 3); assert(s:result() == 'cd')
        assert(not pcall(slice.new('\5a').enter, slice.new('\5a')))
        assert(pb.result(s) == 'cd' and pb.result(b) == ''))");
}

TEST_F(PbTest, ConversionsAndHex) {
    Run(R"(local conv = require 'pb.conv'
        local cases = {
            { conv.encode_sint32(-1), 1 }, { conv.decode_sint32(1), -1 },
            { conv.decode_sint32(4294967295), -2^31 }, { conv.encode_sint64(-2), 3 },
            { conv.decode_sint64('18446744073709551615'), '-9223372036854775808' },
            { conv.encode_float(1.5), 0x3fc00000 }, { conv.decode_float(0x3fc00000), 1.5 },
            { conv.encode_double(1.5), '4609434218613702656' },
            { conv.decode_double('4609434218613702656'), 1.5 },
            { conv.encode_uint32(-1), 4294967295 }, { conv.encode_int32(-1), '18446744073709551615' },
            { pb.tohex('\0\171'), '00 AB' }, { pb.fromhex('00 ab:CD'), '\0\171\205' },
            { pb.tohex('abc', 2), '62 63' }, { pb.fromhex(''), '' },
        }
        for i, c in ipairs(cases) do assert(c[1] == c[2], i .. ': ' .. tostring(c[1])) end)");
}

TEST_F(PbTest, IoWritesAndReadsFiles) {
    const std::string path = ::testing::TempDir() + "pb_io_test.bin";
    SetGlobalString(state, "path", path);
    Run(R"(local io = require 'pb.io'
        assert(io.dump(path, pb.encode('game.Vec', { x = 2 }), '\21\0\0\0\0'))
        local bytes = io.read(path)
        assert(pb.decode('game.Vec', bytes).x == 2 and #bytes == 10)
        assert(pb.loadfile and not pcall(pb.loadfile, path .. '.missing'))
        local none, message = io.read(path .. '.missing')
        assert(none == nil and message:find('cannot open')))");
    std::remove(path.c_str());
}

TEST_F(PbTest, UnsafeCallsReadOnlyTheGivenBytes) {
    Run(R"(local unsafe = require 'pb.unsafe'
        local bytes = pb.encode('game.Player', { name = 'Al', uid = 9 })
        local p = unsafe.touserdata(bytes)
        assert(type(p) == 'userdata')
        assert(unsafe.decode('game.Player', p, #bytes).name == 'Al')
        -- A shorter length is all the decoder reads: the name is cut.
        assert(not pcall(unsafe.decode, 'game.Player', p, 3))
        local s = unsafe.slice(p, #bytes)
        assert(s:unpack('v') == 10 and s:unpack('s') == 'Al')
        assert(not pcall(unsafe.decode, 'game.Player', 'x', 1)))");
}

TEST_F(PbTest, BadArgumentsAreScriptErrors) {
    const struct {
        const char* call;
        const char* message;
    } cases[] = {
        {"pb.encode('game.Nope', {})", "type 'game.Nope' does not exist"},
        {"pb.encode('game.Player', 1)", "expected a table of .game.Player, got number"},
        {"pb.encode('game.Kind', {})", "type 'game.Kind' does not exist"},
        {"pb.encode('game.Player', { kind = 'KIND_AXE' })",
         "'KIND_AXE' is not a value of .game.Kind"},
        {"pb.encode('game.Player', { pos = 'here' })", "expected a table of .game.Vec, got string"},
        {"pb.encode('game.Player', { scores = 5 })", "expected a sequence table, got number"},
        {"pb.encode('game.Player', { stats = 5 })",
         "field 'stats' of .game.Player: expected a table"},
        {"pb.encode('game.Player', { stats = { [1] = 2 } })",
         "field 'key' of .game.Player.StatsEntry: expected a string"},
        {"pb.encode('game.Player', { items = { { id = 'a' } } })", "field 'id' of .game.Item"},
        {"pb.decode('game.Player', {})", "expected a string or slice as argument 2"},
        {"pb.fields('game.Nope')", "type 'game.Nope' does not exist"},
        {"pb.load(5)", "expected the bytes of a FileDescriptorSet, got number"},
        {"pb.enum('game.Player', 1)", "enum type 'game.Player' does not exist"},
        {"pb.defaults('game.Player', 5)", "expected a table or nil"},
        {"pb.hook('game.Player', 5)", "expected a function or nil"},
        {"pb.state(5)", "expected a pb.State or nil"},
    };
    for (const auto& c : cases)
        EXPECT_NE(ErrorOf(c.call).find(c.message), std::string::npos)
            << c.call << " -> " << ErrorOf(c.call);
}

TEST(PbStates, EachScriptStateHasItsOwnTypes) {
    InstalledLoader installed;
    LuaState first;
    LuaState second;
    for (LuaState* state : {&first, &second}) {
        state->OpenModule(luaopen_pb);
        state->SetTop(0);
    }
    SetGlobalString(first, "gameSet", ReadFile(TESSEL_PB_GAME_SET));
    first.DoString("assert(pb.load(gameSet))");
    second.DoString("known = pb.type('game.Player')");
    EXPECT_TRUE(second.GetGlobal("known").isNil());
}

}  // namespace
}  // namespace script
