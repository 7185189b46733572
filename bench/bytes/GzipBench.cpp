// gzip compress and uncompress of 1 MB of JSON text: ZipLibUtils (libdeflate) against
// zlib at the same level in the same run. zlib inflates into a buffer of the exact size,
// its fastest case.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bytes/ZipLibUtils.h"

namespace {

using Bytes = std::vector<uint8_t>;

const Bytes& JsonText() {
    static const Bytes text = [] {
        std::mt19937 random(7);
        auto next = [&](unsigned bound) { return static_cast<unsigned>(random() % bound); };
        const char* kinds[] = {"grass", "water", "stone", "sand", "lava"};
        std::string json = "{\"version\":\"1.0.3\",\"tiles\":[";
        char record[256];
        for (int i = 0; json.size() < (1u << 20) - 256; ++i) {
            std::snprintf(record, sizeof record,
                          "%s{\"id\":%d,\"x\":%u,\"y\":%u,\"kind\":\"%s\",\"height\":%.3f,"
                          "\"bundle\":\"tiles/%s_%u.bundle\",\"walkable\":%s}",
                          i ? "," : "", i, next(512), next(512), kinds[next(5)],
                          next(100000) / 1000.0, kinds[next(5)], next(64),
                          next(2) ? "true" : "false");
            json += record;
        }
        json += "]}";
        return Bytes(json.begin(), json.end());
    }();
    return text;
}

Bytes ZlibCompress(const Bytes& input) {
    z_stream stream{};
    if (deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    Bytes out(deflateBound(&stream, input.size()));
    stream.next_in = const_cast<Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END)
        throw std::runtime_error("deflate");
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

Bytes ZlibUncompress(const Bytes& input, std::size_t size) {
    z_stream stream{};
    if (inflateInit2(&stream, 15 + 16) != Z_OK)
        throw std::runtime_error("inflateInit2");
    Bytes out(size);
    stream.next_in = const_cast<Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    if (inflate(&stream, Z_FINISH) != Z_STREAM_END)
        throw std::runtime_error("inflate");
    inflateEnd(&stream);
    return out;
}

void Report(benchmark::State& state, std::size_t outputSize) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(JsonText().size()));
    state.counters["output_bytes"] = static_cast<double>(outputSize);
}

void BM_Compress_Tessel(benchmark::State& state) {
    std::size_t size = 0;
    for (auto _ : state) {
        auto out = Tessel::ZipLibUtils::Compress(JsonText());
        size = out->size();
        benchmark::DoNotOptimize(out);
    }
    Report(state, size);
}

void BM_Compress_ZlibBaseline(benchmark::State& state) {
    std::size_t size = 0;
    for (auto _ : state) {
        auto out = ZlibCompress(JsonText());
        size = out.size();
        benchmark::DoNotOptimize(out);
    }
    Report(state, size);
}

void BM_Uncompress_Tessel(benchmark::State& state) {
    const Bytes compressed = ZlibCompress(JsonText());
    if (Tessel::ZipLibUtils::Uncompress(compressed) != JsonText())
        state.SkipWithError("wrong output");
    for (auto _ : state) {
        auto out = Tessel::ZipLibUtils::Uncompress(compressed);
        benchmark::DoNotOptimize(out);
    }
    Report(state, compressed.size());
}

void BM_Uncompress_ZlibBaseline(benchmark::State& state) {
    const Bytes compressed = ZlibCompress(JsonText());
    for (auto _ : state) {
        auto out = ZlibUncompress(compressed, JsonText().size());
        benchmark::DoNotOptimize(out);
    }
    Report(state, compressed.size());
}

BENCHMARK(BM_Compress_Tessel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Compress_ZlibBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Uncompress_Tessel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Uncompress_ZlibBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
