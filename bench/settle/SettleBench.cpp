// Wall time of `tessel run --fast` of the socket example against a loopback echo server,
// with the frame loop settling outside I/O before each frame, against the same run with
// the waiting turned off (--settle-bound 0, the baseline). One iteration is one whole run.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "tests/support/FrameServer.h"

namespace {

void RunExample(benchmark::State& state, const std::string& options) {
    Tessel::testing::FrameServer server(Tessel::testing::FrameServer::Echo());
    const std::string command = "TESSEL_ECHO_PORT=" + std::to_string(server.port()) + " " +
                                TESSEL_CLI + " run " + TESSEL_SOCKET_EXAMPLE_DIR +
                                " --fast --frames 600 --persistent /tmp/tessel-settle-bench " +
                                options + " >/dev/null 2>&1";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("the run failed");
            return;
        }
    }
}

void BM_FastRunSettled(benchmark::State& state) {
    RunExample(state, "");
}
void BM_FastRunWithoutSettling(benchmark::State& state) {
    RunExample(state, "--settle-bound 0");
}

BENCHMARK(BM_FastRunWithoutSettling)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FastRunSettled)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
