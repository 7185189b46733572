// One typical game message (twenty-one fields: ten nested units, a map, strings, int64s)
// encoded and decoded by the pb module from Lua, against protoc's generated C++ class of
// the same message in the same run: Generated/Encode fills the message from C++ values
// and serializes it, Generated/Decode parses it back. Compare Pb/X with Generated/X.
// Pb/Decode includes what decoding a proto3 message gives by default: the zero values
// of the fields the wire leaves out. Pbc/X does the same work through protobuf.c.

#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "match.pb.h"
#include "platform/script/LuaState.h"
#include "platform/script/NativeModules.h"

namespace {

constexpr const char* kScript = R"(
    assert(pb.load(schema))
    local units = {}
    for i = 1, 10 do
        units[i] = { id = i, kind = 'archer', hp = 100 - i, x = i * 1.5, y = -i * 0.5 }
    end
    state = {
        match_id = 912345678901, round = 3, seed = 4242, map_name = 'harbor', ranked = true,
        started_at = 1766570000.25, time_left = 42.5, score_red = 7, score_blue = 5,
        player_name = 'Ann', player_uid = 1234567, level = 31, gold = 15020, gems = 77,
        token = 'abcdefghijklmnop', units = units, cards = { 5, 8, 13, 21, 34, 55, 89, 144 },
        rating_delta = -12, region = 3, locale = 'en-GB',
        stats = { kills = 4, deaths = 2, assists = 9 } }
    local encode, decode = pb.encode, pb.decode
    function EncodeLoop(n)
        local bytes
        for _ = 1, n do bytes = encode('bench.MatchState', state) end
        return bytes
    end
    function DecodeLoop(n, bytes)
        local t
        for _ = 1, n do t = decode('bench.MatchState', bytes) end
        return t.units[10].hp
    end

    -- The same message through protobuf.c, field by field as its wrapper writes it, and
    -- decoded with every sub-message decoded through the callback.
    local c = require 'protobuf.c'
    local env = c._env_new()
    c._env_register(env, schema)
    local scalars = { 'round', 'seed', 'score_red', 'score_blue', 'player_uid', 'level', 'gold',
                      'gems', 'rating_delta', 'region' }
    local strings = { 'map_name', 'player_name', 'token', 'locale' }
    function PbcEncodeLoop(n)
        local bytes
        for _ = 1, n do
            local w = c._wmessage_new(env, 'bench.MatchState')
            c._wmessage_int64(w, 'match_id', state.match_id)
            for _, name in ipairs(scalars) do c._wmessage_integer(w, name, state[name]) end
            for _, name in ipairs(strings) do c._wmessage_string(w, name, state[name]) end
            c._wmessage_integer(w, 'ranked', 1)
            c._wmessage_real(w, 'started_at', state.started_at)
            c._wmessage_real(w, 'time_left', state.time_left)
            for _, unit in ipairs(state.units) do
                local u = c._wmessage_message(w, 'units')
                c._wmessage_integer(u, 'id', unit.id)
                c._wmessage_string(u, 'kind', unit.kind)
                c._wmessage_integer(u, 'hp', unit.hp)
                c._wmessage_real(u, 'x', unit.x)
                c._wmessage_real(u, 'y', unit.y)
            end
            for _, card in ipairs(state.cards) do c._wmessage_integer(w, 'cards', card) end
            for k, v in pairs(state.stats) do
                local e = c._wmessage_message(w, 'stats')
                c._wmessage_string(e, 'key', k)
                c._wmessage_integer(e, 'value', v)
            end
            bytes = c._wmessage_buffer_string(w)
        end
        return bytes
    end
    local cdecode = c._decode
    local function sub(typename, bytes)
        local t = {}
        cdecode(env, sub, t, typename, bytes)
        return t
    end
    function PbcDecodeLoop(n, bytes)
        local t
        for _ = 1, n do
            t = {}
            cdecode(env, sub, t, 'bench.MatchState', bytes)
        end
        return t.units[10].hp
    end
)";

constexpr int kLoop = 100;

std::string ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

struct PbState {
    PbState() {
        state.OpenModule(luaopen_pb);
        state.OpenModule(luaopen_protobuf_c);
        state.SetTop(0);
        const std::string set = ReadFile(TESSEL_PB_BENCH_SET);
        lua_pushlstring(state.L(), set.data(), set.size());
        lua_setglobal(state.L(), "schema");
        state.DoString(kScript);
    }
    // Calls a global loop function; leaves its result on the stack.
    void CallLoop(const char* name, const std::string* bytes) {
        lua_getglobal(state.L(), name);
        lua_pushnumber(state.L(), kLoop);
        if (bytes)
            lua_pushlstring(state.L(), bytes->data(), bytes->size());
        if (lua_pcall(state.L(), bytes ? 2 : 1, 1, 0) != 0)
            throw std::runtime_error(lua_tostring(state.L(), -1));
    }
    script::LuaState state;
};

void Fill(bench::MatchState& m) {
    m.set_match_id(912345678901);
    m.set_round(3);
    m.set_seed(4242);
    m.set_map_name("harbor");
    m.set_ranked(true);
    m.set_started_at(1766570000.25);
    m.set_time_left(42.5f);
    m.set_score_red(7);
    m.set_score_blue(5);
    m.set_player_name("Ann");
    m.set_player_uid(1234567);
    m.set_level(31);
    m.set_gold(15020);
    m.set_gems(77);
    m.set_token("abcdefghijklmnop");
    for (int i = 1; i <= 10; ++i) {
        bench::Unit* unit = m.add_units();
        unit->set_id(i);
        unit->set_kind("archer");
        unit->set_hp(100 - i);
        unit->set_x(i * 1.5f);
        unit->set_y(-i * 0.5f);
    }
    for (int card : {5, 8, 13, 21, 34, 55, 89, 144})
        m.add_cards(card);
    m.set_rating_delta(-12);
    m.set_region(3);
    m.set_locale("en-GB");
    (*m.mutable_stats())["kills"] = 4;
    (*m.mutable_stats())["deaths"] = 2;
    (*m.mutable_stats())["assists"] = 9;
}

void PbEncode(benchmark::State& state) {
    PbState pb;
    for (auto _ : state) {
        pb.CallLoop("EncodeLoop", nullptr);
        lua_pop(pb.state.L(), 1);
    }
    state.SetItemsProcessed(state.iterations() * kLoop);
}

void GeneratedEncode(benchmark::State& state) {
    std::string bytes;
    for (auto _ : state) {
        for (int i = 0; i < kLoop; ++i) {
            bench::MatchState message;
            Fill(message);
            message.SerializeToString(&bytes);
            benchmark::DoNotOptimize(bytes);
        }
    }
    state.SetItemsProcessed(state.iterations() * kLoop);
}

std::string EncodedMessage() {
    bench::MatchState message;
    Fill(message);
    return message.SerializeAsString();
}

void PbDecode(benchmark::State& state) {
    PbState pb;
    const std::string bytes = EncodedMessage();
    for (auto _ : state) {
        pb.CallLoop("DecodeLoop", &bytes);
        lua_pop(pb.state.L(), 1);
    }
    state.SetItemsProcessed(state.iterations() * kLoop);
}

void PbcEncode(benchmark::State& state) {
    PbState pb;
    for (auto _ : state) {
        pb.CallLoop("PbcEncodeLoop", nullptr);
        lua_pop(pb.state.L(), 1);
    }
    state.SetItemsProcessed(state.iterations() * kLoop);
}

void PbcDecode(benchmark::State& state) {
    PbState pb;
    const std::string bytes = EncodedMessage();
    for (auto _ : state) {
        pb.CallLoop("PbcDecodeLoop", &bytes);
        lua_pop(pb.state.L(), 1);
    }
    state.SetItemsProcessed(state.iterations() * kLoop);
}

void GeneratedDecode(benchmark::State& state) {
    const std::string bytes = EncodedMessage();
    for (auto _ : state) {
        for (int i = 0; i < kLoop; ++i) {
            bench::MatchState message;
            message.ParseFromString(bytes);
            benchmark::DoNotOptimize(message.units(9).hp());
        }
    }
    state.SetItemsProcessed(state.iterations() * kLoop);
}

}  // namespace

BENCHMARK(PbEncode)->Name("Pb/Encode");
BENCHMARK(GeneratedEncode)->Name("Generated/Encode");
BENCHMARK(PbDecode)->Name("Pb/Decode");
BENCHMARK(GeneratedDecode)->Name("Generated/Decode");
BENCHMARK(PbcEncode)->Name("Pbc/Encode");
BENCHMARK(PbcDecode)->Name("Pbc/Decode");

BENCHMARK_MAIN();
