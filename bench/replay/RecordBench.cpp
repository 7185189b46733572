// The cost of tessel run --record. In one process: what the session adds to a frame (its
// events journaled and the frame's record written), beside the baseline of copying the
// same event bytes into a buffer. Whole runs: the example game's frame time on the virtual
// clock with a journal recorded, beside the same run without one (each the wall time of
// the whole game minus a run of its launch frames only, over the frames between; each the
// quickest of three runs).
// Journal sizes per minute of game time: the example game's, and the socket example's
// while its peer pushes 100 frames a second (a real-time run).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/replay/Events.h"
#include "platform/replay/Session.h"
#include "tests/support/FrameServer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const fs::path kScratch = fs::temp_directory_path() / "tessel-record-bench";

double RunSeconds(const std::string& command) {
    const auto start = Clock::now();
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0)
        return -1;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string GameRun(long frames, bool record) {
    return std::string(TESSEL_CLI) + " run " + TESSEL_EXAMPLE_GAME_DIR + " --fast --frames " +
           std::to_string(frames) + " --persistent " + (kScratch / "persistent").string() +
           (record ? " --record " + (kScratch / "game.tsr").string() : "");
}

// The example game quits itself after frame 334; its launch is 3 frames.
constexpr long kShort = 3;
constexpr long kLong = 334;

// A frame's events: its delta and `packets` received socket frames of 40 bytes.
std::vector<replay::JournalEvent> FrameEvents(int packets) {
    std::vector<replay::JournalEvent> events{
        {replay::EventKind::FrameDelta, replay::EncodeFrameDelta(1.f / 60)}};
    for (int i = 0; i < packets; ++i)
        events.push_back(
            {replay::EventKind::SocketReceived,
             replay::SocketFrameEvent{1, std::vector<std::uint8_t>(16, 1),
                                      std::vector<std::uint8_t>(40, static_cast<std::uint8_t>(i))}
                 .Encode()});
    return events;
}

void BM_SessionRecordsAFrame(benchmark::State& state) {
    fs::create_directories(kScratch);
    const auto events = FrameEvents(static_cast<int>(state.range(0)));
    auto session = replay::Session::Record((kScratch / "frames.tsr").string());
    std::uint64_t frame = 0;
    for (auto _ : state) {
        session->BeginFrame(++frame);
        for (const replay::JournalEvent& event : events)
            session->Add(event.kind, event.data);
        session->EndFrame();
    }
}

// A frame in which nothing entered: what most frames of a run on the virtual clock are.
void BM_SessionFrameWithNothing(benchmark::State& state) {
    fs::create_directories(kScratch);
    auto session = replay::Session::Record((kScratch / "frames.tsr").string());
    std::uint64_t frame = 0;
    for (auto _ : state) {
        session->BeginFrame(++frame);
        session->EndFrame();
    }
}

// The baseline of a frame with nothing: the frame counter alone.
void BM_CountAFrame(benchmark::State& state) {
    std::uint64_t frame = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(++frame);
}

void BM_CopyTheFramesBytes(benchmark::State& state) {
    const auto events = FrameEvents(static_cast<int>(state.range(0)));
    std::vector<std::uint8_t> buffer;
    for (auto _ : state) {
        buffer.clear();
        for (const replay::JournalEvent& event : events)
            buffer.insert(buffer.end(), event.data.begin(), event.data.end());
        benchmark::DoNotOptimize(buffer.data());
    }
}

// The quickest of a few runs: the load of a shared machine only ever adds to a run's time.
double QuickestRunSeconds(const std::string& command) {
    double quickest = -1;
    for (int i = 0; i < 3; ++i) {
        const double seconds = RunSeconds(command);
        if (seconds < 0)
            return -1;
        quickest = quickest < 0 ? seconds : std::min(quickest, seconds);
    }
    return quickest;
}

void FrameTime(benchmark::State& state, bool record) {
    fs::create_directories(kScratch);
    for (auto _ : state) {
        const double shortRun = QuickestRunSeconds(GameRun(kShort, record));
        const double longRun = QuickestRunSeconds(GameRun(kLong + 1, record));
        if (shortRun < 0 || longRun < 0) {
            state.SkipWithError("the run failed");
            return;
        }
        state.SetIterationTime((longRun - shortRun) / (kLong - kShort));
    }
    if (record)  // the last run was the whole game
        state.counters["journal_bytes_per_min"] =
            static_cast<double>(fs::file_size(kScratch / "game.tsr")) * 60.0 * 60.0 / kLong;
}

void BM_ExampleGameFrame(benchmark::State& state) {
    FrameTime(state, false);
}
void BM_ExampleGameFrameRecorded(benchmark::State& state) {
    FrameTime(state, true);
}

// The peer answers as an echo server does and also pushes a 40-byte frame every 10 ms.
Tessel::testing::FrameServer::Session Pushing() {
    return [](Tessel::testing::FrameConnection& connection) {
        const auto frame = Tessel::testing::WireFrame::With(500, Tessel::testing::Bytes(40, 'p'));
        auto next = Clock::now();
        while (connection.WriteFrame(frame)) {
            next += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(next);
        }
    };
}

void BM_JournalOf100PacketsASecond(benchmark::State& state) {
    fs::create_directories(kScratch);
    const fs::path journal = kScratch / "socket.tsr";
    constexpr long kFrames = 180;  // 3 s at 60 frames a second
    for (auto _ : state) {
        Tessel::testing::FrameServer server(Pushing());
        const std::string command =
            "TESSEL_ECHO_PORT=" + std::to_string(server.port()) + " " + TESSEL_CLI + " run " +
            TESSEL_SOCKET_EXAMPLE_DIR + " --frames " + std::to_string(kFrames) + " --persistent " +
            (kScratch / "persistent").string() + " --record " + journal.string();
        const double seconds = RunSeconds(command);
        if (seconds < 0) {
            state.SkipWithError("the run failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["journal_bytes_per_min"] =
        static_cast<double>(fs::file_size(journal)) * 60.0 * 60.0 / kFrames;
}

BENCHMARK(BM_CountAFrame);
BENCHMARK(BM_SessionFrameWithNothing);
BENCHMARK(BM_CopyTheFramesBytes)->Arg(0)->Arg(2)->Arg(20);
BENCHMARK(BM_SessionRecordsAFrame)->Arg(0)->Arg(2)->Arg(20);
BENCHMARK(BM_ExampleGameFrame)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(10);
BENCHMARK(BM_ExampleGameFrameRecorded)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(10);
BENCHMARK(BM_JournalOf100PacketsASecond)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
