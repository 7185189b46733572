// Peak memory of hostile downloads through SimpleWWW with the default body limit, each
// beside the baseline of the same run: a plain body exactly at the limit, which is
// delivered. The figure is the growth of the process's peak resident set during one
// download (the peak is reset before each), in MiB.
// - an endless chunked body;
// - a body announcing a Content-Length of 2 GiB (and sending without end);
// - gzip bombs of about 1 MB and 10 MB that expand to 1 GiB and 10 GiB, gunzip asked for.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bytes/ZipLibUtils.h"
#include "net/http/Request.h"
#include "net/http/SimpleWWW.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "tests/support/HttpTestServer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// gzip members of 1 MiB of zeros each, one after another: a valid stream of members MiB.
std::string Bomb(std::size_t members) {
    const Bytes member = *Tessel::ZipLibUtils::Compress(Bytes(std::size_t{1} << 20, 0));
    std::string bomb;
    bomb.reserve(member.size() * members);
    for (std::size_t i = 0; i < members; ++i)
        bomb.append(member.begin(), member.end());
    return bomb;
}

Tessel::testing::HttpTestServer& Server() {
    static Tessel::testing::HttpTestServer* server = [] {
        auto* made = new Tessel::testing::HttpTestServer();
        static const std::string atLimit(Tessel::Request::MAX_BODY_SIZE, 'b');
        static const std::string bomb1G = Bomb(1024);
        static const std::string bomb10G = Bomb(10240);
        made->server().Get("/at-limit", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(atLimit, "application/octet-stream");
        });
        made->server().Get("/bomb-1g", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(bomb1G, "application/octet-stream");
        });
        made->server().Get("/bomb-10g", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(bomb10G, "application/octet-stream");
        });
        made->Endless("/endless");
        made->Endless("/announced-2g", std::size_t{2} << 30);
        made->Start();
        return made;
    }();
    return *server;
}

long StatusKiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    return -1;
}

// Sets the peak resident set back to the current one.
void ResetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// One download; whether it delivered bytes.
bool Download(const std::string& path, bool uncompress) {
    static Tessel::SimpleWWW* www = [] {
        engine::Log::SetStderrEnabled(false);
        return engine::SceneObject::Create("SimpleWWW")->AddComponent<Tessel::SimpleWWW>();
    }();
    bool done = false, delivered = false;
    www->Receive(
        std::make_shared<Tessel::Request>("GET", Server().Url(path), nullptr),
        [&](Tessel::Request::Bytes bytes) { done = delivered = bytes != nullptr; }, {},
        [&](std::string) { done = true; }, uncompress,
        Tessel::SimpleWWW::ConnectionType::Continued_Connect);
    while (!done)
        engine::Engine::Get().Tick(0.25f);
    return delivered;
}

void PeakGrowth(benchmark::State& state, const char* path, bool uncompress, bool delivers) {
    Server();
    for (auto _ : state) {
        ResetPeak();
        const long before = StatusKiB("VmRSS");
        if (Download(path, uncompress) != delivers)
            state.SkipWithError("the download did not end as expected");
        state.counters["peak_growth_MiB"] = (StatusKiB("VmHWM") - before) / 1024.0;
    }
}

void BM_Baseline_PlainBodyAtTheLimit(benchmark::State& state) {
    PeakGrowth(state, "/at-limit", false, true);
}
void BM_EndlessChunkedBody(benchmark::State& state) {
    PeakGrowth(state, "/endless", false, false);
}
void BM_Announced2GiBBody(benchmark::State& state) {
    PeakGrowth(state, "/announced-2g", false, false);
}
void BM_GzipBomb1GiB(benchmark::State& state) {
    PeakGrowth(state, "/bomb-1g", true, false);
}
void BM_GzipBomb10GiB(benchmark::State& state) {
    PeakGrowth(state, "/bomb-10g", true, false);
}

}  // namespace

BENCHMARK(BM_Baseline_PlainBodyAtTheLimit)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EndlessChunkedBody)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Announced2GiBBody)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GzipBomb1GiB)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GzipBomb10GiB)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
