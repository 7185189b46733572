// HTTP transfers from a loopback server, each beside a baseline from the same run:
// - a 64 MiB body through SimpleWWW against one plain libcurl easy transfer of the URL;
// - 1,000 bodies of 1 KiB with 20 in flight through SimpleWWW against plain libcurl multi
//   with 20 handles;
// - the main thread's frames while a 1 MiB JSON body is gunzipped (Request::Uncompress)
//   against gunzipping it on the main thread.
// SimpleWWW runs in a frame loop that ticks as fast as it can (no frame pacing), so the
// figures show the transport's cost, not a frame rate's.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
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
using Clock = std::chrono::steady_clock;

constexpr std::size_t kBigSize = std::size_t{64} << 20;
constexpr std::size_t kSmallSize = 1024;
constexpr int kSmallCount = 1000;
constexpr int kInFlight = 20;

std::string JsonText() {
    std::mt19937 random(7);
    std::string json = "{\"tiles\":[";
    char record[160];
    for (int i = 0; json.size() < (1u << 20) - 160; ++i) {
        std::snprintf(record, sizeof record, "%s{\"id\":%d,\"x\":%u,\"y\":%u,\"height\":%.3f}",
                      i ? "," : "", i, static_cast<unsigned>(random() % 512),
                      static_cast<unsigned>(random() % 512), (random() % 100000) / 1000.0);
        json += record;
    }
    return json + "]}";
}

const Bytes& GzippedJson() {
    static const Bytes packed = [] {
        const std::string json = JsonText();
        return *Tessel::ZipLibUtils::Compress(Bytes(json.begin(), json.end()));
    }();
    return packed;
}

Tessel::testing::HttpTestServer& Server() {
    static Tessel::testing::HttpTestServer* server = [] {
        auto* made = new Tessel::testing::HttpTestServer();
        static const std::string chunk(1 << 20, 'b');
        made->server().Get("/big", [](const httplib::Request&, httplib::Response& response) {
            response.set_content_provider(
                kBigSize, "application/octet-stream",
                [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                    return sink.write(chunk.data(),
                                      std::min(length, chunk.size() - offset % chunk.size()));
                });
        });
        made->server().Get("/small", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(std::string(kSmallSize, 's'), "application/octet-stream");
        });
        made->Start();
        return made;
    }();
    return *server;
}

// A transfer component on a fresh scene object.
Tessel::SimpleWWW* Transport() {
    static Tessel::SimpleWWW* www = [] {
        engine::Log::SetStderrEnabled(false);
        return engine::SceneObject::Create("SimpleWWW")->AddComponent<Tessel::SimpleWWW>();
    }();
    return www;
}

void Tick() {
    engine::Engine::Get().Tick(0.016f);
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* body = static_cast<std::string*>(user);
    body->append(data, size * count);
    return size * count;
}

CURL* EasyFor(const std::string& url, std::string* body) {
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, body);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    return easy;
}

void BM_PlainCurlEasy_64MiB(benchmark::State& state) {
    const std::string url = Server().Url("/big");
    for (auto _ : state) {
        std::string body;
        CURL* easy = EasyFor(url, &body);
        if (curl_easy_perform(easy) != CURLE_OK || body.size() != kBigSize)
            state.SkipWithError("the plain transfer failed");
        curl_easy_cleanup(easy);
        benchmark::DoNotOptimize(body.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBigSize));
}

void BM_SimpleWWW_64MiB(benchmark::State& state) {
    const std::string url = Server().Url("/big");
    for (auto _ : state) {
        std::size_t received = 0;
        bool done = false;
        Transport()->Receive(
            std::make_shared<Tessel::Request>("GET", url, nullptr),
            [&](Tessel::Request::Bytes bytes) { received = bytes->size(), done = true; }, {},
            [&](std::string) { done = true; }, false,
            Tessel::SimpleWWW::ConnectionType::Continued_Connect);
        while (!done)
            Tick();
        if (received != kBigSize)
            state.SkipWithError("the download failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBigSize));
}

void BM_PlainCurlMulti_1000x1KiB_20InFlight(benchmark::State& state) {
    const std::string url = Server().Url("/small");
    CURLM* multi = curl_multi_init();
    std::vector<std::string> bodies(kInFlight);
    std::vector<CURL*> handles;
    for (std::string& body : bodies)
        handles.push_back(EasyFor(url, &body));
    for (auto _ : state) {
        int started = 0, finished = 0;
        for (CURL* easy : handles) {
            curl_multi_add_handle(multi, easy);
            ++started;
        }
        while (finished < kSmallCount) {
            int running = 0;
            curl_multi_perform(multi, &running);
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
                if (message->msg != CURLMSG_DONE)
                    continue;
                ++finished;
                CURL* easy = message->easy_handle;
                curl_multi_remove_handle(multi, easy);
                if (started < kSmallCount) {
                    ++started;
                    curl_multi_add_handle(multi, easy);
                }
            }
            if (finished < kSmallCount)
                curl_multi_poll(multi, nullptr, 0, 100, nullptr);
        }
    }
    for (CURL* easy : handles)
        curl_easy_cleanup(easy);
    curl_multi_cleanup(multi);
    state.SetItemsProcessed(state.iterations() * kSmallCount);
}

void BM_SimpleWWW_1000x1KiB_20InFlight(benchmark::State& state) {
    const std::string url = Server().Url("/small");
    for (auto _ : state) {
        int started = 0, finished = 0, failed = 0;
        std::function<void()> startOne = [&] {
            ++started;
            Transport()->Receive(
                std::make_shared<Tessel::Request>("GET", url, nullptr),
                [&](Tessel::Request::Bytes) {
                    ++finished;
                    if (started < kSmallCount)
                        startOne();
                },
                {}, [&](std::string) { ++finished, ++failed; }, false,
                Tessel::SimpleWWW::ConnectionType::Continued_Connect);
        };
        for (int i = 0; i < kInFlight; ++i)
            startOne();
        while (finished < kSmallCount)
            Tick();
        if (failed)
            state.SkipWithError("downloads failed");
    }
    state.SetItemsProcessed(state.iterations() * kSmallCount);
}

// Baseline: the time a frame would stall if the body were gunzipped on the main thread.
void BM_GunzipOnMainThread_1MiBJson(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(Tessel::ZipLibUtils::Uncompress(GzippedJson()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * GzippedJson().size()));
}

// Frames while Request::Uncompress gunzips the body on the pool: the longest frame and
// the number of frames it took, per decompression.
void BM_FramesWhileUncompressing_1MiBJson(benchmark::State& state) {
    double longestFrame = 0;
    double frames = 0;
    for (auto _ : state) {
        auto request = std::make_shared<Tessel::Request>("GET", "http://x/", nullptr);
        request->SetBytes(std::make_shared<Bytes>(GzippedJson()));
        request->Uncompress();
        while (!request->isDone()) {
            const auto start = Clock::now();
            Tick();
            longestFrame =
                std::max(longestFrame,
                         std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            ++frames;
        }
        if (request->exception())
            state.SkipWithError("the body did not gunzip");
    }
    state.counters["longest_frame_us"] = longestFrame;
    state.counters["frames_per_gunzip"] =
        benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_PlainCurlEasy_64MiB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SimpleWWW_64MiB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainCurlMulti_1000x1KiB_20InFlight)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SimpleWWW_1000x1KiB_20InFlight)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GunzipOnMainThread_1MiBJson)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FramesWhileUncompressing_1MiBJson)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
