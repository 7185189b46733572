#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "common.pb.h"
#include "legacy.pb.h"
#include "platform/script/Errors.h"
#include "platform/script/LuaState.h"
#include "platform/script/NativeModules.h"
#include "player.pb.h"
#include "tests/platform/script/ScriptTestSupport.h"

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
};

TEST_F(PbTest, ModuleIsGlobalAndRequired) {
    Run("assert(require('pb') == pb and type(pb.encode) == 'function')");
}

TEST_F(PbTest, LuaTablesEncodeAsTheGeneratedClassesRead) {
    Run(R"(bytes = pb.encode('game.Player', {
        name = 'Ann', uid = -5, coins = '18446744073709551615', level = -7, online = true,
        score = 2.5, avatar = '\0\255', pos = { x = 1.5, y = -2 },
        items = { { id = 1, kind = 'KIND_SWORD', count = 3 }, { id = 2, kind = 2 } },
        stats = { hp = 10, mp = 0 }, notes = { [7] = 'seven', ['-9007199254740993'] = 'far' },
        party = 4, scores = { 3, 1, 2 }, stamp = 2^60, kind = 'KIND_SHIELD',
        buddy = { name = 'Bo' }, lives = 0 }))");
    game::Player player;
    ASSERT_TRUE(player.ParseFromString(GlobalBytes(state, "bytes")));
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
    player.set_online(false);            // proto3 zero: not on the wire
    player.mutable_pos()->set_y(0.25f);
    player.add_items()->set_kind(static_cast<game::Kind>(9));  // unknown to the open enum
    (*player.mutable_stats())["hp"] = 3;
    (*player.mutable_notes())[9007199254740993] = "big";
    player.set_guild("owls");
    player.add_scores(0);
    SetGlobalString(state, "bytes", player.SerializeAsString());
    Run(R"(p = pb.decode('game.Player', bytes)
        assert(p.name == 'Cy' and p.uid == '-9223372036854775808' and p.coins == 2^53)
        assert(p.online == nil and p.level == nil and p.buddy == nil and p.party == nil)
        assert(p.pos.y == 0.25 and p.pos.x == nil)
        assert(#p.items == 1 and p.items[1].kind == 9)
        assert(p.stats.hp == 3 and p.notes['9007199254740993'] == 'big')
        assert(p.guild == 'owls' and #p.scores == 1 and p.scores[1] == 0)
        again = pb.encode('game.Player', p))");
    game::Player back;
    ASSERT_TRUE(back.ParseFromString(GlobalBytes(state, "again")));
    EXPECT_TRUE(MessageDifferencer::Equals(back, player)) << back.DebugString();
}

TEST_F(PbTest, Proto2RequiredFieldsAndClosedEnums) {
    legacy::Login login;
    login.set_account("ann");
    SetGlobalString(state, "bytes", login.SerializeAsString());
    Run(R"(l = pb.decode('legacy.Login', bytes)
        assert(l.account == 'ann' and l.retries == nil and l.color == nil)
        assert(pb.decode('legacy.Login', pb.encode('legacy.Login', { account = 'x', color = 2 })).color == 'GREEN'))");
    EXPECT_NE(ErrorOf("pb.decode('legacy.Login', '')").find("misses required fields: account"),
              std::string::npos);
}

TEST_F(PbTest, BadValuesAreScriptErrorsNamingTypeAndField) {
    const struct {
        const char* call;
        const char* message;
    } cases[] = {
        {"pb.encode('game.Nope', {})", "pb.encode: unknown message type 'game.Nope'"},
        {"pb.encode('game.Player', 1)", "expected a table of game.Player as argument 2"},
        {"pb.encode('game.Player', { nick = 'x' })", "unknown field 'nick' of game.Player"},
        {"pb.encode('game.Player', { [1] = 'x' })", "a field name of game.Player is a number"},
        {"pb.encode('game.Player', { level = '3' })",
         "field 'level' of game.Player: expected an integer, got string"},
        {"pb.encode('game.Player', { level = 1.5 })",
         "field 'level' of game.Player: expected an integer in range"},
        {"pb.encode('game.Player', { level = 2^31 })", "expected an integer in range"},
        {"pb.encode('game.Player', { coins = -1 })",
         "field 'coins' of game.Player: expected an integer in range"},
        {"pb.encode('game.Player', { uid = 2^63 })", "expected an integer in range"},
        {"pb.encode('game.Player', { uid = '12x' })", "'12x' is not a decimal integer in range"},
        {"pb.encode('game.Player', { coins = '18446744073709551616' })",
         "not a decimal integer in range"},
        {"pb.encode('game.Player', { online = 1 })",
         "field 'online' of game.Player: expected a boolean"},
        {"pb.encode('game.Player', { name = 5 })",
         "field 'name' of game.Player: expected a string, got number"},
        {"pb.encode('game.Player', { name = '\\255' })",
         "field 'name' of game.Player: the string is not valid UTF-8"},
        {"pb.encode('game.Player', { kind = 'KIND_AXE' })",
         "'KIND_AXE' is not a value of game.Kind"},
        {"pb.encode('legacy.Login', { account = 'a', color = 7 })",
         "7 is not a value of legacy.Color"},
        {"pb.encode('legacy.Login', {})", "legacy.Login misses required fields: account"},
        {"pb.encode('game.Player', { pos = 'here' })",
         "field 'pos' of game.Player: expected a table, got string"},
        {"pb.encode('game.Player', { items = { 5 } })",
         "field 'items' of game.Player: expected a table, got number"},
        {"pb.encode('game.Player', { scores = 5 })", "expected a sequence table, got number"},
        {"pb.encode('game.Player', { stats = { [1] = 2 } })",
         "field 'key' of game.Player.StatsEntry: expected a string"},
        {"pb.encode('game.Player', { items = { { id = 'a' } } })", "field 'id' of game.Item"},
        {"pb.encode('game.Player', { guild = 'g', party = 1 })", "of oneof 'target'"},
        {"p = {}; p.buddy = p; pb.encode('game.Player', p)",
         "field 'buddy' of game.Player: messages nested deeper than 100"},
        {"pb.decode('game.Player', {})", "pb.decode: expected a string of bytes as argument 2"},
        {"pb.fields('game.Nope')", "pb.fields: unknown message type 'game.Nope'"},
        {"pb.load(5)", "pb.load: expected the bytes of a FileDescriptorSet as argument 1"},
    };
    for (const auto& c : cases)
        EXPECT_NE(ErrorOf(c.call).find(c.message), std::string::npos)
            << c.call << " -> " << ErrorOf(c.call);
}

TEST_F(PbTest, MalformedWireBytesAreScriptErrors) {
    const std::string cases[] = {
        "\x08",  // a varint cut short
        "\x0a\x05"
        "ab",                    // a length beyond the end
        "\x0f",                  // wire type 7 does not exist
        "\x42\x02\x0d",          // pos: a nested message cut inside
        "\x0a\x01\xff",          // name: not UTF-8
        std::string("\x00", 1),  // field number 0
    };
    for (const std::string& bytes : cases) {
        SetGlobalString(state, "bytes", bytes);
        EXPECT_NE(ErrorOf("pb.decode('game.Player', bytes)")
                      .find("the bytes are not a valid game.Player"),
                  std::string::npos);
    }
}

// The sets protoc wrote, edited as FileDescriptorSets.
google::protobuf::FileDescriptorSet GameSet() {
    google::protobuf::FileDescriptorSet set;
    EXPECT_TRUE(set.ParseFromString(ReadFile(TESSEL_PB_GAME_SET)));
    return set;
}

TEST_F(PbTest, LoadIsAllOrNothing) {
    google::protobuf::FileDescriptorSet reversed = GameSet();
    std::reverse(reversed.mutable_file()->begin(), reversed.mutable_file()->end());
    google::protobuf::FileDescriptorSet noImport = GameSet();
    noImport.mutable_file()->erase(noImport.mutable_file()->begin());  // common.proto
    SetGlobalString(state, "clashSet", ReadFile(TESSEL_PB_CLASH_SET));
    SetGlobalString(state, "changedSet", ReadFile(TESSEL_PB_CHANGED_SET));
    SetGlobalString(state, "reversedSet", reversed.SerializeAsString());
    SetGlobalString(state, "noImportSet", noImport.SerializeAsString());

    const struct {
        const char* set;
        bool loads;
        const char* message;
    } cases[] = {
        {"gameSet", true, ""},  // the same set again
        {"'\\255garbage'", false, "the bytes are not a serialized FileDescriptorSet"},
        {"clashSet", false, "\"game.Vec.x\" is already defined in file \"common.proto\""},
        {"changedSet", false, "file common.proto differs from the loaded file of that name"},
    };
    for (const auto& c : cases) {
        Run(std::string("ok, message = pb.load(") + c.set + ")");
        EXPECT_EQ(state.GetGlobal("ok").asBool(), c.loads) << c.set;
        if (!c.loads) {
            EXPECT_NE(state.GetGlobal("message").asString().find(c.message), std::string::npos)
                << state.GetGlobal("message").asString();
        }
    }
    // The failed loads left the types as they were.
    Run("assert(pb.decode('game.Vec', pb.encode('game.Vec', { x = 0.5 })).x == 0.5)");

    // Into an empty pool: imports listed after their users still build; a missing one
    // is named.
    Run(R"(pb.clear(); assert(pb.type('game.Player') == nil)
        ok, message = pb.load(noImportSet)
        assert(not ok and message:find('player.proto imports common.proto, which is not loaded', 1, true), message)
        assert(pb.type('game.Item') == nil)
        assert(pb.load(reversedSet) and pb.type('game.Player') == 'game.Player'))");
}

TEST_F(PbTest, TypeAndFieldsDescribeTheSchema) {
    Run(R"(assert(pb.type('.game.Item') == 'game.Item' and pb.type('game.Kind') == nil)
        local expected = { { 'name', 1, 'string', 'optional' }, { 'items', 9, 'game.Item', 'repeated' },
            { 'stats', 10, 'map<string, int32>', 'map' }, { 'notes', 11, 'map<int64, string>', 'map' },
            { 'party', 13, 'int32', 'optional' }, { 'stamp', 15, 'fixed64', 'optional' },
            { 'kind', 16, 'game.Kind', 'optional' } }
        local fields = {}
        for i, f in ipairs(pb.fields('game.Player')) do fields[f.name] = f; assert(#f == 0) end
        assert(#pb.fields('game.Player') == 18)
        for _, e in ipairs(expected) do
            local f = fields[e[1]]
            assert(f.number == e[2] and f.type == e[3] and f.label == e[4], e[1] .. ' ' .. f.type .. ' ' .. f.label)
        end
        assert(pb.fields('legacy.Login')[1].label == 'required'))");
}

TEST(PbStates, EachStateHasItsOwnTypes) {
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
