#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "legacy.pb.h"
#include "platform/script/Errors.h"
#include "platform/script/LuaState.h"
#include "platform/script/NativeModules.h"
#include "player.pb.h"
#include "tests/platform/script/ScriptTestSupport.h"
#include "wire.pb.h"

namespace script {
namespace {

using testing::InstalledLoader;

std::string ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class PbcTest : public ::testing::Test {
  protected:
    InstalledLoader installed;
    LuaState state;

    void SetUp() override {
        state.OpenModule(luaopen_protobuf_c);
        state.SetTop(0);
        SetString("set", ReadFile(TESSEL_PB_GAME_SET));
        Run(R"(c = require 'protobuf.c'
            env = c._env_new()
            assert(c._env_register(env, set) == 0))");
    }
    void Run(const std::string& source) { state.DoString(source); }
    void SetString(const char* name, const std::string& bytes) {
        lua_pushlstring(state.L(), bytes.data(), bytes.size());
        lua_setglobal(state.L(), name);
    }
    std::string Global(const char* name) {
        lua_getglobal(state.L(), name);
        size_t size = 0;
        const char* data = lua_tolstring(state.L(), -1, &size);
        std::string bytes(data ? data : "", size);
        lua_pop(state.L(), 1);
        return bytes;
    }
};

TEST_F(PbcTest, TypesFieldsAndEnums) {
    Run(R"(assert(c._env_type(env, 'game.Player') == true and c._env_type(env, 'game.Nope') == false)
        local cases = {
            { 'game.Player', 'name', 5 }, { 'game.Player', 'uid', 10 }, { 'game.Player', 'coins', 11 },
            { 'game.Player', 'level', 1 }, { 'game.Player', 'online', 3 }, { 'game.Player', 'score', 2 },
            { 'game.Player', 'avatar', 9 }, { 'game.Player', 'pos', 6, 'game.Vec' },
            { 'game.Player', 'items', 6 + 128, 'game.Item' }, { 'game.Player', 'kind', 4, 'game.Kind' },
            { 'game.Player', 'stamp', 7 }, { 'game.Player', 'scores', 1 + 128 },
            { 'wire.Scalars', 'f32', 8 }, { 'wire.Scalars', 'u32', 11 }, { 'game.Player', 'nope', 0 },
        }
        for i, case in ipairs(cases) do
            local code, name = c._env_type(env, case[1], case[2])
            assert(code == case[3] and name == case[4], i .. ': ' .. tostring(code) .. ' ' .. tostring(name))
        end
        assert(c._env_enum_id(env, 'game.Kind', 'KIND_SHIELD') == 2)
        assert(c._env_enum_id(env, 'game.Kind', 'KIND_AXE') == nil)
        assert(not pcall(c._env_register, env, '\10\5ab'))
        assert(c._last_error(env):find('register fail')))");
}

TEST_F(PbcTest, DecodeFillsTheTargetAndHandsOverSubMessages) {
    game::Player player;
    player.set_name("Ann");
    player.set_uid(-5);
    player.set_level(-3);
    player.set_kind(game::KIND_SHIELD);
    player.mutable_pos()->set_x(1.5f);
    player.add_items()->set_id(1);
    player.add_items()->set_id(2);
    player.add_scores(7);
    player.add_scores(8);
    player.set_stamp(0x0102030405060708);
    SetString("bytes", player.SerializeAsString());
    SetString("pos", player.pos().SerializeAsString());
    SetString("item2", player.items(1).SerializeAsString());
    wire::Scalars scalars;
    scalars.set_f32(77);
    SetString("scalars", scalars.SerializeAsString());
    Run(R"(local seen = {}
        local function cb(typename, sub) seen[#seen + 1] = { typename, sub }; return { #seen } end
        local t = {}
        assert(c._decode(env, cb, t, 'game.Player', bytes) == true)
        assert(t.name == 'Ann' and t.uid == -5 and t.level == -3 and t.kind == 'KIND_SHIELD')
        assert(seen[1][1] == 'game.Vec' and seen[1][2] == pos and t.pos[1] == 1)
        assert(#t.items == 2 and seen[3][2] == item2 and t.items[2][1] == 3)
        assert(#t.scores == 2 and t.scores[2] == 8)
        assert(t.stamp == '\8\7\6\5\4\3\2\1')
        local s = {}
        assert(c._decode(env, cb, s, 'wire.Scalars', scalars))
        assert(type(s.f32) == 'userdata')
        local ok, why = c._decode(env, cb, {}, 'game.Player', '\10\5ab')
        assert(ok == false and why:find('decode game.Player fail at offset'), why)
        assert(c._last_error(env) == why)
        assert(c._decode(env, cb, {}, 'game.Nope', '') == false))");
}

TEST_F(PbcTest, ReadMessagesGiveValuesAndDefaults) {
    game::Player player;
    player.set_name("Bo");
    player.set_uid(1);
    player.set_kind(game::KIND_SWORD);
    player.add_items()->set_id(4);
    player.add_items()->set_id(5);
    player.set_score(2.5);
    SetString("bytes", player.SerializeAsString());
    Run(R"(local m = c._rmessage_new(env, 'game.Player', bytes)
        assert(c._rmessage_string(m, 'name', 0) == 'Bo' and c._rmessage_integer(m, 'uid', 0) == 1)
        assert(c._rmessage_string(m, 'kind', 0) == 'KIND_SWORD' and c._rmessage_integer(m, 'kind', 0) == 1)
        assert(c._rmessage_real(m, 'score', 0) == 2.5 and c._rmessage_size(m, 'items') == 2)
        local second = c._rmessage_message(m, 'items', 1)
        assert(c._rmessage_integer(second, 'id', 0) == 5)
        assert(c._rmessage_integer(m, 'items', 2) == nil and c._rmessage_size(m, 'scores') == 0)
        local d = c._rmessage_new(env, 'legacy.Defaults', '')
        assert(c._rmessage_integer(d, 'count', 0) == -5 and c._rmessage_string(d, 'label', 0) == 'hi')
        assert(c._rmessage_string(d, 'color', 0) == 'GREEN' and c._rmessage_real(d, 'ratio', 0) == 1.5)
        assert(c._rmessage_integer(d, 'on', 0) == 1)
        assert(c._rmessage_new(env, 'game.Player', '\10\5ab') == nil)
        local gc = c._gc(env)
        c._add_rmessage(gc, m))");
}

TEST_F(PbcTest, WriteMessagesEncodeAsTheGeneratedClassesRead) {
    Run(R"(local w = c._wmessage_new(env, 'game.Player')
        c._wmessage_string(w, 'name', 'Cy')
        c._wmessage_integer(w, 'uid', -7)
        c._wmessage_integer(w, 'level', -3)
        c._wmessage_string(w, 'kind', 'KIND_SWORD')
        c._wmessage_real(w, 'score', 0.25)
        c._wmessage_int64(w, 'stamp', '\1\0\0\0\0\0\0\128')
        local pos = c._wmessage_message(w, 'pos')
        c._wmessage_real(pos, 'y', -2)
        for i = 1, 2 do c._wmessage_integer(c._wmessage_message(w, 'items'), 'id', i) end
        c._wmessage_integer(w, 'scores', 3)
        c._wmessage_integer(w, 'scores', 4)
        bytes = c._wmessage_buffer_string(w)
        local p, n = c._wmessage_buffer(w)
        assert(type(p) == 'userdata' and n == #bytes)
        local s = c._wmessage_new(env, 'wire.Scalars')
        c._wmessage_int32(s, 'i32', -1)
        negative = c._wmessage_buffer_string(s)
        assert(not pcall(c._wmessage_string, w, 'kind', 'KIND_AXE'))
        assert(not pcall(c._wmessage_integer, w, 'nope', 1)))");
    game::Player player;
    ASSERT_TRUE(player.ParseFromString(Global("bytes")));
    EXPECT_EQ(player.name(), "Cy");
    EXPECT_EQ(player.uid(), -7);
    EXPECT_EQ(player.level(), -3);
    EXPECT_EQ(player.kind(), game::KIND_SWORD);
    EXPECT_EQ(player.score(), 0.25);
    EXPECT_EQ(player.stamp(), 0x8000000000000001u);
    EXPECT_EQ(player.pos().y(), -2.f);
    ASSERT_EQ(player.items_size(), 2);
    EXPECT_EQ(player.items(1).id(), 2);
    EXPECT_EQ(player.scores_size(), 2);
    // A negative int32 is a ten-byte varint.
    EXPECT_EQ(Global("negative"), std::string("\x08\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01", 11));
}

TEST_F(PbcTest, PatternsPackAndUnpackFieldLists) {
    Run(R"(local p = c._pattern_new(env, 'game.Item', 'id %d kind %d count %d')
        local size = c._pattern_size('iii')
        assert(size > 0)
        item = c._pattern_pack(p, 'iii', size, 7, 2, 3)
        local id, kind, count = c._pattern_unpack(p, 'iii', size, item)
        assert(id == 7 and kind == 2 and count == 3)
        local q = c._pattern_new(env, 'game.Player', 'name %s items %a level %d')
        local bytes = c._pattern_pack(q, 'sad', 24, 'Di', { item, item }, -4)
        local name, items, level = c._pattern_unpack(q, 'sad', 24, bytes)
        assert(name == 'Di' and level == -4 and #items == 2)
        assert(type(items[1][1]) == 'userdata' and items[2][2] == #item)
        assert(select('#', c._pattern_unpack(q, 'sad', 24, '\10\5ab')) == 0)
        assert(not pcall(c._pattern_new, env, 'game.Item', 'nope %d'))
        c._add_pattern(c._gc(env), p))");
    game::Item item;
    ASSERT_TRUE(item.ParseFromString(Global("item")));
    EXPECT_EQ(item.id(), 7);
    EXPECT_EQ(item.kind(), game::KIND_SHIELD);
    EXPECT_EQ(item.count(), 3u);
}

}  // namespace
}  // namespace script
