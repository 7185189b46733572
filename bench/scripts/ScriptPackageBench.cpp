// The script package on a game-sized load: 2,000 generated scripts, about 20 MB of Lua.
// Deciphering + parsing is set beside a memcpy of the file; loading every entry
// (ForEachScript, and LoadText by name as the runtime's loader does) beside raw
// LZ4_decompress_safe over the same blocks into a reused buffer; XXTEA alone gives the
// cipher's throughput.

#include <benchmark/benchmark.h>
#include <lz4.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/engine/Log.h"
#include "scripts/LuaScript.h"
#include "scripts/XXTEA.h"

namespace {

using Tessel::LuaScript;

constexpr int kScripts = 2000;
constexpr std::size_t kScriptBytes = 10 * 1024;

// Lua-like text with varied names and numbers, so it compresses as real scripts do.
std::string GenerateScript(int index) {
    std::uint32_t state = 2654435761u * static_cast<std::uint32_t>(index + 1);
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    static const char* const kWords[] = {"player", "score",  "level", "enemy", "timer",
                                         "reward", "button", "panel", "count", "speed"};
    std::string text = "local M = {}\n";
    while (text.size() < kScriptBytes) {
        const char* a = kWords[next() % 10];
        const char* b = kWords[next() % 10];
        text += "function M." + std::string(a) + "_" + std::to_string(next() % 1000) + "(self, " +
                b + ")\n    local v = self." + a + " + " + std::to_string(next() % 100000) +
                "\n    if v > " + b + " then return v * " + std::to_string(next() % 97) +
                " end\n    return " + b + "\nend\n";
    }
    return text + "return M\n";
}

struct Fixture {
    LuaScript script;
    LuaScript::Bytes file;
    std::size_t sourceBytes = 0;

    Fixture() {
        engine::Log::SetStderrEnabled(false);
        for (int i = 0; i < kScripts; ++i) {
            const std::string source = GenerateScript(i);
            script.AddScript(
                "game/module" + std::to_string(i) + ".lua",
                std::span(reinterpret_cast<const std::uint8_t*>(source.data()), source.size()));
            sourceBytes += source.size();
        }
        file = script.GetEncryptByte(1);
    }
};

const Fixture& TheFixture() {
    static const Fixture fixture;
    return fixture;
}

void BM_DecipherAndParse(benchmark::State& state) {
    const Fixture& f = TheFixture();
    for (auto _ : state) {
        LuaScript read;
        read.LoadFrom(f.file);
        benchmark::DoNotOptimize(read.fileDict().size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.file.size()));
}

void BM_MemcpyOfTheFile(benchmark::State& state) {
    const Fixture& f = TheFixture();
    LuaScript::Bytes copy(f.file.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), f.file.data(), f.file.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.file.size()));
}

void BM_XXTEADecipher(benchmark::State& state) {
    const Fixture& f = TheFixture();
    const LuaScript::Bytes& key = LuaScript::LUA_KEY();
    for (auto _ : state) {
        benchmark::DoNotOptimize(Tessel::XXTEA::Decrypt(f.file, key).size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.file.size()));
}

void BM_LoadEveryEntry(benchmark::State& state) {
    const Fixture& f = TheFixture();
    for (auto _ : state) {
        f.script.ForEachScript([](const Tessel::LuaFileInfo&, std::span<const std::uint8_t> bytes) {
            benchmark::DoNotOptimize(bytes.data());
        });
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.sourceBytes));
}

void BM_LoadTextByName(benchmark::State& state) {
    const Fixture& f = TheFixture();
    for (auto _ : state) {
        for (const auto& entry : f.script.fileDict()) {
            benchmark::DoNotOptimize(f.script.LoadText(entry.first)->size());
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.sourceBytes));
}

void BM_RawLz4OfEveryBlock(benchmark::State& state) {
    const Fixture& f = TheFixture();
    std::vector<char> out(kScriptBytes * 2);
    for (auto _ : state) {
        for (const auto& entry : f.script.fileDict()) {
            const auto& block = entry.second.compressData;
            benchmark::DoNotOptimize(
                LZ4_decompress_safe(reinterpret_cast<const char*>(block.data()), out.data(),
                                    static_cast<int>(block.size()), entry.second.uncompressLength));
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.sourceBytes));
}

BENCHMARK(BM_DecipherAndParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyOfTheFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XXTEADecipher)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadEveryEntry)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadTextByName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawLz4OfEveryBlock)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
