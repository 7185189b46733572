// sproto.core from Lua on a game message comparable to the pb benchmark's (twenty-one
// fields: ten units, a map, strings, a 64-bit id; about 500 bytes packed): Sproto/Encode
// is encode + pack, Sproto/Decode unpack + decode. Baseline/X does the same work in
// hand-written C++ on a plain struct: the sproto wire image written and read field by
// field, and the same 0-packing. Compare Sproto/X with Baseline/X.

#include <benchmark/benchmark.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/script/LuaState.h"
#include "platform/script/NativeModules.h"
#include "platform/script/Sproto.h"

namespace {

// Unit { id 0, kind 1 : string, hp 2, x 3 : double, y 4 : double }, Stat { name 0 : string,
// value 1 }, Match { match_id 0, round 1, seed 2, map_name 3 : string, ranked 4 : boolean,
// started_at 5 : double, time_left 6 : double, score_red 7, score_blue 8, player_name 9 :
// string, player_uid 10, level 11, gold 12, gems 13, token 14 : string, units 15 : *Unit,
// cards 16 : *integer, rating_delta 17, region 18, locale 19 : string, stats 20 : *Stat() }
// (integers unless said otherwise).
const std::string kSchema(
    "\x01\x00\x00\x00\xeb\x02\x00\x00\x76\x00\x00\x00\x02\x00\x00\x00\x00\x00\x04\x00\x00\x00\x55"
    "\x6e\x69\x74\x64\x00\x00\x00\x10\x00\x00\x00\x04\x00\x00\x00\x02\x00\x01\x00\x02\x00\x02\x00"
    "\x00\x00\x69\x64\x12\x00\x00\x00\x04\x00\x00\x00\x06\x00\x01\x00\x04\x00"
    "\x04\x00\x00\x00\x6b\x69\x6e\x64\x10\x00\x00\x00\x04\x00\x00\x00\x02\x00\x01\x00\x06\x00\x02"
    "\x00\x00\x00\x68\x70\x0f\x00\x00\x00\x04\x00\x00\x00\x08\x00\x01\x00\x08\x00\x01\x00\x00\x00"
    "\x78\x0f\x00\x00\x00\x04\x00\x00\x00\x08\x00\x01\x00\x0a\x00\x01\x00\x00"
    "\x00\x79\x3f\x00\x00\x00\x02\x00\x00\x00\x00\x00\x04\x00\x00\x00\x53\x74\x61\x74\x2d\x00\x00"
    "\x00\x12\x00\x00\x00\x04\x00\x00\x00\x06\x00\x01\x00\x02\x00\x04\x00\x00\x00\x6e\x61\x6d\x65"
    "\x13\x00\x00\x00\x04\x00\x00\x00\x02\x00\x01\x00\x04\x00\x05\x00\x00\x00"
    "\x76\x61\x6c\x75\x65\x2a\x02\x00\x00\x02\x00\x00\x00\x00\x00\x05\x00\x00\x00\x4d\x61\x74\x63"
    "\x68\x17\x02\x00\x00\x16\x00\x00\x00\x04\x00\x00\x00\x02\x00\x01\x00\x02\x00\x08\x00\x00\x00"
    "\x6d\x61\x74\x63\x68\x5f\x69\x64\x13\x00\x00\x00\x04\x00\x00\x00\x02\x00"
    "\x01\x00\x04\x00\x05\x00\x00\x00\x72\x6f\x75\x6e\x64\x12\x00\x00\x00\x04\x00\x00\x00\x02\x00"
    "\x01\x00\x06\x00\x04\x00\x00\x00\x73\x65\x65\x64\x16\x00\x00\x00\x04\x00\x00\x00\x06\x00\x01"
    "\x00\x08\x00\x08\x00\x00\x00\x6d\x61\x70\x5f\x6e\x61\x6d\x65\x14\x00\x00"
    "\x00\x04\x00\x00\x00\x04\x00\x01\x00\x0a\x00\x06\x00\x00\x00\x72\x61\x6e\x6b\x65\x64\x18\x00"
    "\x00\x00\x04\x00\x00\x00\x08\x00\x01\x00\x0c\x00\x0a\x00\x00\x00\x73\x74\x61\x72\x74\x65\x64"
    "\x5f\x61\x74\x17\x00\x00\x00\x04\x00\x00\x00\x08\x00\x01\x00\x0e\x00\x09"
    "\x00\x00\x00\x74\x69\x6d\x65\x5f\x6c\x65\x66\x74\x17\x00\x00\x00\x04\x00\x00\x00\x02\x00\x01"
    "\x00\x10\x00\x09\x00\x00\x00\x73\x63\x6f\x72\x65\x5f\x72\x65\x64\x18\x00\x00\x00\x04\x00\x00"
    "\x00\x02\x00\x01\x00\x12\x00\x0a\x00\x00\x00\x73\x63\x6f\x72\x65\x5f\x62"
    "\x6c\x75\x65\x19\x00\x00\x00\x04\x00\x00\x00\x06\x00\x01\x00\x14\x00\x0b\x00\x00\x00\x70\x6c"
    "\x61\x79\x65\x72\x5f\x6e\x61\x6d\x65\x18\x00\x00\x00\x04\x00\x00\x00\x02\x00\x01\x00\x16\x00"
    "\x0a\x00\x00\x00\x70\x6c\x61\x79\x65\x72\x5f\x75\x69\x64\x13\x00\x00\x00"
    "\x04\x00\x00\x00\x02\x00\x01\x00\x18\x00\x05\x00\x00\x00\x6c\x65\x76\x65\x6c\x12\x00\x00\x00"
    "\x04\x00\x00\x00\x02\x00\x01\x00\x1a\x00\x04\x00\x00\x00\x67\x6f\x6c\x64\x12\x00\x00\x00\x04"
    "\x00\x00\x00\x02\x00\x01\x00\x1c\x00\x04\x00\x00\x00\x67\x65\x6d\x73\x13"
    "\x00\x00\x00\x04\x00\x00\x00\x06\x00\x01\x00\x1e\x00\x05\x00\x00\x00\x74\x6f\x6b\x65\x6e\x15"
    "\x00\x00\x00\x05\x00\x00\x00\x01\x00\x02\x00\x20\x00\x04\x00\x05\x00\x00\x00\x75\x6e\x69\x74"
    "\x73\x15\x00\x00\x00\x05\x00\x00\x00\x02\x00\x01\x00\x22\x00\x04\x00\x05"
    "\x00\x00\x00\x63\x61\x72\x64\x73\x1a\x00\x00\x00\x04\x00\x00\x00\x02\x00\x01\x00\x24\x00\x0c"
    "\x00\x00\x00\x72\x61\x74\x69\x6e\x67\x5f\x64\x65\x6c\x74\x61\x14\x00\x00\x00\x04\x00\x00\x00"
    "\x02\x00\x01\x00\x26\x00\x06\x00\x00\x00\x72\x65\x67\x69\x6f\x6e\x14\x00"
    "\x00\x00\x04\x00\x00\x00\x06\x00\x01\x00\x28\x00\x06\x00\x00\x00\x6c\x6f\x63\x61\x6c\x65\x19"
    "\x00\x00\x00\x07\x00\x00\x00\x01\x00\x04\x00\x2a\x00\x04\x00\x01\x00\x04\x00\x05\x00\x00\x00"
    "\x73\x74\x61\x74\x73",
    755);

constexpr const char* kScript = R"(
    local core = require 'sproto.core'
    local sp = assert(core.newproto(schema))
    local match = core.querytype(sp, 'Match')
    local units = {}
    for i = 1, 10 do
        units[i] = { id = i, kind = 'archer', hp = 100 - i, x = i * 1.5, y = -i * 0.5 }
    end
    local state = {
        match_id = 912345678901, round = 3, seed = 4242, map_name = 'harbor', ranked = true,
        started_at = 1766570000.25, time_left = 42.5, score_red = 7, score_blue = 5,
        player_name = 'Ann', player_uid = 1234567, level = 31, gold = 15020, gems = 77,
        token = 'abcdefghijklmnop', units = units, cards = { 5, 8, 13, 21, 34, 55, 89, 144 },
        rating_delta = -12, region = 3, locale = 'en-GB',
        stats = { kills = 4, deaths = 2, assists = 9 } }
    local encode, decode, pack, unpack = core.encode, core.decode, core.pack, core.unpack
    function EncodeLoop(n)
        local bytes
        for _ = 1, n do bytes = pack(encode(match, state)) end
        return bytes
    end
    function DecodeLoop(n, bytes)
        local t
        for _ = 1, n do t = decode(match, unpack(bytes)) end
        return t.units[10].hp
    end
)";

constexpr int kLoop = 100;

struct Unit {
    int64_t id, hp;
    std::string kind;
    double x, y;
};
struct Match {
    int64_t matchId, round, seed, scoreRed, scoreBlue, playerUid, level, gold, gems, ratingDelta,
        region;
    bool ranked;
    double startedAt, timeLeft;
    std::string mapName, playerName, token, locale;
    std::vector<Unit> units;
    std::vector<int64_t> cards;
    std::vector<std::pair<std::string, int64_t>> stats;
};

Match Sample() {
    Match m{912345678901,
            3,
            4242,
            7,
            5,
            1234567,
            31,
            15020,
            77,
            -12,
            3,
            true,
            1766570000.25,
            42.5,
            "harbor",
            "Ann",
            "abcdefghijklmnop",
            "en-GB",
            {},
            {5, 8, 13, 21, 34, 55, 89, 144},
            {{"kills", 4}, {"deaths", 2}, {"assists", 9}}};
    for (int i = 1; i <= 10; ++i)
        m.units.push_back({i, 100 - i, "archer", i * 1.5, -i * 0.5});
    return m;
}

// The hand-written encoder: header slots and data parts, field by field.
class Writer {
  public:
    void Int(int64_t v) {
        if (v >= 0 && v <= 0x7ffe) {
            slots_.push_back(static_cast<uint16_t>((v + 1) * 2));
            return;
        }
        slots_.push_back(0);
        const bool wide = v < INT32_MIN || v > INT32_MAX;
        Size(wide ? 8 : 4);
        Raw(&v, wide ? 8 : 4);
    }
    void Bool(bool v) { slots_.push_back(v ? 4 : 2); }
    void Double(double v) {
        slots_.push_back(0);
        Size(8);
        Raw(&v, 8);
    }
    void Bytes(const std::string& v) {
        slots_.push_back(0);
        Size(v.size());
        parts_ += v;
    }
    void Part(const std::string& v) { Bytes(v); }
    std::string Done() const {
        std::string out;
        const auto count = static_cast<uint16_t>(slots_.size());
        out.append(reinterpret_cast<const char*>(&count), 2);
        out.append(reinterpret_cast<const char*>(slots_.data()), slots_.size() * 2);
        return out + parts_;
    }
    static void AppendSize(std::string& out, size_t v) {
        const auto n = static_cast<uint32_t>(v);
        out.append(reinterpret_cast<const char*>(&n), 4);
    }

  private:
    void Size(size_t v) { AppendSize(parts_, v); }
    void Raw(const void* p, size_t n) { parts_.append(static_cast<const char*>(p), n); }
    std::vector<uint16_t> slots_;
    std::string parts_;
};

std::string EncodeMatch(const Match& m) {
    Writer w;
    w.Int(m.matchId), w.Int(m.round), w.Int(m.seed), w.Bytes(m.mapName), w.Bool(m.ranked);
    w.Double(m.startedAt), w.Double(m.timeLeft), w.Int(m.scoreRed), w.Int(m.scoreBlue);
    w.Bytes(m.playerName), w.Int(m.playerUid), w.Int(m.level), w.Int(m.gold), w.Int(m.gems);
    w.Bytes(m.token);
    std::string units;
    for (const Unit& u : m.units) {
        Writer e;
        e.Int(u.id), e.Bytes(u.kind), e.Int(u.hp), e.Double(u.x), e.Double(u.y);
        const std::string bytes = e.Done();
        Writer::AppendSize(units, bytes.size());
        units += bytes;
    }
    w.Part(units);
    std::string cards(1, 4);
    for (const int64_t c : m.cards) {
        const auto v = static_cast<int32_t>(c);
        cards.append(reinterpret_cast<const char*>(&v), 4);
    }
    w.Part(cards);
    w.Int(m.ratingDelta), w.Int(m.region), w.Bytes(m.locale);
    std::string stats;
    for (const auto& [name, value] : m.stats) {
        Writer e;
        e.Bytes(name), e.Int(value);
        const std::string bytes = e.Done();
        Writer::AppendSize(stats, bytes.size());
        stats += bytes;
    }
    w.Part(stats);
    return w.Done();
}

// The hand-written decoder: slots in order, values into the struct.
struct Reader {
    std::string_view bytes;
    std::vector<std::pair<uint32_t, std::string_view>> slots;  // inline value or part
    explicit Reader(std::string_view b) : bytes(b) {
        const uint16_t count = Read16(0);
        size_t pos = 2 + 2 * size_t{count};
        for (uint16_t i = 0; i < count; ++i) {
            const uint16_t v = Read16(2 + 2 * i);
            if (v) {
                slots.push_back({v / 2 - 1u, {}});
                continue;
            }
            uint32_t n = 0;
            std::memcpy(&n, bytes.data() + pos, 4);
            slots.push_back({0, bytes.substr(pos + 4, n)});
            pos += 4 + n;
        }
    }
    uint16_t Read16(size_t at) const {
        uint16_t v = 0;
        std::memcpy(&v, bytes.data() + at, 2);
        return v;
    }
    int64_t Int(size_t i) const {
        const auto& [v, part] = slots[i];
        if (part.empty())
            return v;
        int64_t out = 0;
        if (part.size() == 4) {
            int32_t n = 0;
            std::memcpy(&n, part.data(), 4);
            return n;
        }
        std::memcpy(&out, part.data(), 8);
        return out;
    }
    double Double(size_t i) const {
        double out = 0;
        std::memcpy(&out, slots[i].second.data(), 8);
        return out;
    }
    std::string String(size_t i) const { return std::string(slots[i].second); }
    static std::vector<std::string_view> Parts(std::string_view data) {
        std::vector<std::string_view> parts;
        for (size_t pos = 0; pos < data.size();) {
            uint32_t n = 0;
            std::memcpy(&n, data.data() + pos, 4);
            parts.push_back(data.substr(pos + 4, n));
            pos += 4 + n;
        }
        return parts;
    }
};

Match DecodeMatch(std::string_view bytes) {
    const Reader r(bytes);
    Match m{};
    m.matchId = r.Int(0), m.round = r.Int(1), m.seed = r.Int(2), m.mapName = r.String(3);
    m.ranked = r.slots[4].first != 0, m.startedAt = r.Double(5), m.timeLeft = r.Double(6);
    m.scoreRed = r.Int(7), m.scoreBlue = r.Int(8), m.playerName = r.String(9);
    m.playerUid = r.Int(10), m.level = r.Int(11), m.gold = r.Int(12), m.gems = r.Int(13);
    m.token = r.String(14);
    for (std::string_view part : Reader::Parts(r.slots[15].second)) {
        const Reader u(part);
        m.units.push_back({u.Int(0), u.Int(2), u.String(1), u.Double(3), u.Double(4)});
    }
    const std::string_view cards = r.slots[16].second;
    for (size_t pos = 1; pos < cards.size(); pos += 4) {
        int32_t v = 0;
        std::memcpy(&v, cards.data() + pos, 4);
        m.cards.push_back(v);
    }
    m.ratingDelta = r.Int(17), m.region = r.Int(18), m.locale = r.String(19);
    for (std::string_view part : Reader::Parts(r.slots[20].second)) {
        const Reader s(part);
        m.stats.push_back({s.String(0), s.Int(1)});
    }
    return m;
}

struct SprotoState {
    SprotoState() {
        state.OpenModule(luaopen_sproto_core);
        state.SetTop(0);
        lua_pushlstring(state.L(), kSchema.data(), kSchema.size());
        lua_setglobal(state.L(), "schema");
        state.DoString(kScript);
    }
    void CallLoop(const char* name, const std::string* bytes) {
        lua_getglobal(state.L(), name);
        lua_pushnumber(state.L(), kLoop);
        if (bytes)
            lua_pushlstring(state.L(), bytes->data(), bytes->size());
        if (lua_pcall(state.L(), bytes ? 2 : 1, 1, 0) != 0)
            throw std::runtime_error(lua_tostring(state.L(), -1));
    }
    std::string Packed() {
        CallLoop("EncodeLoop", nullptr);
        size_t size = 0;
        const char* data = lua_tolstring(state.L(), -1, &size);
        std::string bytes(data, size);
        lua_pop(state.L(), 1);
        return bytes;
    }
    script::LuaState state;
};

void SprotoEncode(benchmark::State& state) {
    SprotoState sproto;
    state.counters["packed_bytes"] = static_cast<double>(sproto.Packed().size());
    for (auto _ : state) {
        sproto.CallLoop("EncodeLoop", nullptr);
        lua_pop(sproto.state.L(), 1);
    }
    state.SetItemsProcessed(state.iterations() * kLoop);
}

void BaselineEncode(benchmark::State& state) {
    const Match match = Sample();
    for (auto _ : state) {
        for (int i = 0; i < kLoop; ++i) {
            std::string packed = script::SprotoPack(EncodeMatch(match));
            benchmark::DoNotOptimize(packed);
        }
    }
    state.SetItemsProcessed(state.iterations() * kLoop);
}

void SprotoDecode(benchmark::State& state) {
    SprotoState sproto;
    const std::string packed = sproto.Packed();
    for (auto _ : state) {
        sproto.CallLoop("DecodeLoop", &packed);
        lua_pop(sproto.state.L(), 1);
    }
    state.SetItemsProcessed(state.iterations() * kLoop);
}

void BaselineDecode(benchmark::State& state) {
    const std::string packed = script::SprotoPack(EncodeMatch(Sample()));
    for (auto _ : state) {
        for (int i = 0; i < kLoop; ++i) {
            Match match = DecodeMatch(script::SprotoUnpack(packed));
            benchmark::DoNotOptimize(match.units[9].hp);
        }
    }
    state.SetItemsProcessed(state.iterations() * kLoop);
}

}  // namespace

BENCHMARK(SprotoEncode)->Name("Sproto/Encode");
BENCHMARK(BaselineEncode)->Name("Baseline/Encode");
BENCHMARK(SprotoDecode)->Name("Sproto/Decode");
BENCHMARK(BaselineDecode)->Name("Baseline/Decode");

BENCHMARK_MAIN();
