// The socket channel against hand-written baselines in the same run:
// - Throughput: 256 frames of 1 KiB per iteration from C++ through SocketClient to a
//   loopback echo server and back (delivered by Update); baseline: a raw pair of
//   blocking sockets with the same framing done by hand, a writer thread and a reader.
// - Latency: one 16-byte packet sent, echoed and delivered; baseline: the raw pair. Each
//   reports p50/p99 in microseconds.
// - Many clients: messages per second of 100 connections against 10.
// - A request right after a fire-and-forget packet (the server answers only the request):
//   SocketClient, whose sockets send without delay; baselines: the raw pair with
//   TCP_NODELAY and without it (where the request waits for the peer's delayed ACK).
// - ByteMsgArray: writing and reading a typical message (10 ints, 2 strings, a 64-byte
//   block); baseline: hand-written little-endian packing into a byte vector.

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/MainThreadRun.h"
#include "net/socket/ByteMsgArray.h"
#include "net/socket/ByteMsgPacket.h"
#include "net/socket/SocketClient.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "tests/support/FrameServer.h"

namespace {

using Tessel::testing::Bytes;
using Tessel::testing::FrameConnection;
using Tessel::testing::FrameServer;
using Tessel::testing::WireFrame;

constexpr int kBurst = 256;
constexpr std::size_t kFrameBytes = 1024;

// SocketClients (one by default) connected to one echo server, with the engine frames
// that complete their connects.
class ConnectedClient {
  public:
    explicit ConnectedClient(FrameServer::Session session = FrameServer::Echo(), int count = 1)
        : server_(std::move(session)) {
        engine::Log::SetStderrEnabled(false);
        engine::Engine::Get().Reset();
        engine::SceneObject::Create("launcher")->AddComponent<Tessel::MainThreadRun>();
        for (int i = 0; i < count; ++i) {
            clients_.push_back(std::make_unique<Tessel::SocketClient>(
                1, [this](const std::shared_ptr<Tessel::IMsgPacket>&) { ++received; }));
            clients_.back()->Connect(server_.host(), server_.port());
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!std::all_of(clients_.begin(), clients_.end(),
                            [](const auto& client) { return client->IsConnected(); })) {
            if (std::chrono::steady_clock::now() > deadline)
                throw std::runtime_error("no connection to the echo server");
            engine::Engine::Get().Tick(0.001f);  // the connect timeout counts game time
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~ConnectedClient() {
        clients_.clear();
        engine::Engine::Get().Reset();
    }

    int count() const { return static_cast<int>(clients_.size()); }
    void Send(const Bytes& payload, std::uint32_t oid = 1, int client = 0) {
        auto packet = Tessel::ByteMsgPacket::GetInstance();
        packet->SetOid(oid);
        packet->SetSendData(payload);
        clients_[static_cast<std::size_t>(client)]->SendMsg(std::move(packet));
    }
    // The owner's frame loop, as fast as it can go; it yields so that it does not keep
    // the worker threads off a busy machine's cores.
    void DeliverUntil(long count) {
        while (received < count) {
            for (const auto& client : clients_)
                client->Update();
            std::this_thread::yield();
        }
    }

    long received = 0;

  private:
    FrameServer server_;
    std::vector<std::unique_ptr<Tessel::SocketClient>> clients_;
};

// A blocking socket connected to an echo server, framing by hand.
class RawPair {
  public:
    explicit RawPair(FrameServer::Session session = FrameServer::Echo(), bool noDelay = true)
        : server_(std::move(session)) {
        descriptor_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(server_.port()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(descriptor_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("no connection to the echo server");
        const int flag = noDelay ? 1 : 0;  // as the client's socket, unless told otherwise
        ::setsockopt(descriptor_, IPPROTO_TCP, TCP_NODELAY, &flag, sizeof flag);
    }
    ~RawPair() { ::close(descriptor_); }

    void WriteFrame(const Bytes& payload, std::uint8_t oid = 1) {
        Bytes frame(16 + payload.size());
        const auto size = static_cast<std::uint32_t>(12 + payload.size());
        for (int i = 0; i < 4; ++i)
            frame[i] = static_cast<std::uint8_t>(size >> (8 * i));
        frame[4] = oid;
        std::memcpy(frame.data() + 16, payload.data(), payload.size());
        ::send(descriptor_, frame.data(), frame.size(), MSG_NOSIGNAL);
    }
    // Reads one frame's header and payload into fresh storage, as a receiver would.
    Bytes ReadFrame() {
        std::uint8_t header[16];
        ReadExactly(header, sizeof header);
        const std::uint32_t size = header[0] | header[1] << 8 | header[2] << 16 |
                                   static_cast<std::uint32_t>(header[3]) << 24;
        Bytes payload(size - 12);
        ReadExactly(payload.data(), payload.size());
        return payload;
    }

  private:
    void ReadExactly(std::uint8_t* data, std::size_t size) {
        std::size_t done = 0;
        while (done < size) {
            const ssize_t count = ::recv(descriptor_, data + done, size - done, 0);
            if (count <= 0)
                throw std::runtime_error("echo server closed");
            done += static_cast<std::size_t>(count);
        }
    }
    FrameServer server_;
    int descriptor_ = -1;
};

void SetBytesProcessed(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBurst * kFrameBytes);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kBurst);
}

void BM_ThroughputSocketClient(benchmark::State& state) {
    ConnectedClient client;
    const Bytes payload(kFrameBytes, 0x5A);
    for (auto _ : state) {
        const long target = client.received + kBurst;
        for (int i = 0; i < kBurst; ++i)
            client.Send(payload);
        client.DeliverUntil(target);
    }
    SetBytesProcessed(state);
}
BENCHMARK(BM_ThroughputSocketClient)->UseRealTime();

void BM_ThroughputRawPair(benchmark::State& state) {
    RawPair pair;
    const Bytes payload(kFrameBytes, 0x5A);
    for (auto _ : state) {
        std::thread writer([&] {
            for (int i = 0; i < kBurst; ++i)
                pair.WriteFrame(payload);
        });
        for (int i = 0; i < kBurst; ++i)
            benchmark::DoNotOptimize(pair.ReadFrame());
        writer.join();
    }
    SetBytesProcessed(state);
}
BENCHMARK(BM_ThroughputRawPair)->UseRealTime();

// Times each iteration by hand and reports the median and the 99th percentile.
template <class RoundTrip>
void MeasureLatency(benchmark::State& state, RoundTrip roundTrip) {
    std::vector<double> micros;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        roundTrip();
        micros.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

void BM_LatencySocketClient(benchmark::State& state) {
    ConnectedClient client;
    const Bytes payload(16, 1);
    MeasureLatency(state, [&] {
        const long target = client.received + 1;
        client.Send(payload);
        client.DeliverUntil(target);
    });
}
BENCHMARK(BM_LatencySocketClient)->UseRealTime()->Iterations(20000);

void BM_LatencyRawPair(benchmark::State& state) {
    RawPair pair;
    const Bytes payload(16, 1);
    MeasureLatency(state, [&] {
        pair.WriteFrame(payload);
        benchmark::DoNotOptimize(pair.ReadFrame());
    });
}
BENCHMARK(BM_LatencyRawPair)->UseRealTime()->Iterations(20000);

// Many connections at once: every client sends kPerClient small packets per iteration
// and one frame loop delivers all the echoes; items are messages. The figure is the rate
// with 100 clients against the rate with 10 in the same run.
void BM_ManyClients(benchmark::State& state) {
    constexpr int kPerClient = 20;
    ConnectedClient clients(FrameServer::Echo(), static_cast<int>(state.range(0)));
    const Bytes payload(16, 1);
    for (auto _ : state) {
        const long target = clients.received + static_cast<long>(clients.count()) * kPerClient;
        for (int round = 0; round < kPerClient; ++round)
            for (int client = 0; client < clients.count(); ++client)
                clients.Send(payload, 1, client);
        clients.DeliverUntil(target);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * clients.count() *
                            kPerClient);
}
BENCHMARK(BM_ManyClients)->Arg(10)->Arg(100)->UseRealTime();

// Answers every frame but those with oid 1 (fire and forget).
FrameServer::Session AnswerRequests() {
    return [](FrameConnection& connection) {
        WireFrame frame;
        while (connection.ReadFrame(frame))
            if (frame.oid != 1 && !connection.WriteFrame(frame))
                return;
    };
}

void BM_RequestAfterFireAndForgetSocketClient(benchmark::State& state) {
    ConnectedClient client(AnswerRequests());
    const Bytes payload(16, 1);
    MeasureLatency(state, [&] {
        const long target = client.received + 1;
        client.Send(payload, 1);
        // The fire-and-forget packet is on the wire before the request is queued.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        client.Send(payload, 2);
        client.DeliverUntil(target);
    });
}
BENCHMARK(BM_RequestAfterFireAndForgetSocketClient)->UseRealTime()->Iterations(200);

void RawRequestAfterFireAndForget(benchmark::State& state, bool noDelay) {
    RawPair pair(AnswerRequests(), noDelay);
    const Bytes payload(16, 1);
    MeasureLatency(state, [&] {
        pair.WriteFrame(payload, 1);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        pair.WriteFrame(payload, 2);
        benchmark::DoNotOptimize(pair.ReadFrame());
    });
}
void BM_RequestAfterFireAndForgetRawNoDelay(benchmark::State& state) {
    RawRequestAfterFireAndForget(state, true);
}
BENCHMARK(BM_RequestAfterFireAndForgetRawNoDelay)->UseRealTime()->Iterations(200);
void BM_RequestAfterFireAndForgetRawWithDelay(benchmark::State& state) {
    RawRequestAfterFireAndForget(state, false);
}
BENCHMARK(BM_RequestAfterFireAndForgetRawWithDelay)->UseRealTime()->Iterations(200);

const std::string kName = "player-one";
const std::string kGuild = "the guild of benchmarks";
const Bytes kBlock(64, 0x42);

void BM_MessageByteMsgArray(benchmark::State& state) {
    for (auto _ : state) {
        Tessel::ByteMsgArray message(256);
        for (int i = 0; i < 10; ++i)
            message.WriteInt(i * 1000);
        message.WriteString(kName);
        message.WriteString(kGuild);
        message.WriteBytes(kBlock, 64, true);
        message.SetPostion(0);
        int sum = 0;
        for (int i = 0; i < 10; ++i)
            sum += message.ReadInt();
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(message.ReadString());
        benchmark::DoNotOptimize(message.ReadString());
        benchmark::DoNotOptimize(message.ReadBytes());
    }
}
BENCHMARK(BM_MessageByteMsgArray);

// The same message packed and unpacked by hand, with the same checks a careful
// hand-written reader makes (bounds before every read).
class HandPacked {
  public:
    HandPacked() { bytes_.reserve(256); }
    void Int(std::int32_t value) { Put(static_cast<std::uint32_t>(value), 4); }
    void Text(const std::string& text) {
        Put(static_cast<std::uint32_t>(text.size()), 4);
        bytes_.insert(bytes_.end(), text.begin(), text.end());
    }
    void Block(const Bytes& block) {
        Put(static_cast<std::uint32_t>(block.size()), 2);
        bytes_.insert(bytes_.end(), block.begin(), block.end());
    }
    std::int32_t ReadInt() { return static_cast<std::int32_t>(Get(4)); }
    std::string ReadText() {
        const std::size_t count = Get(4);
        Need(count);
        std::string text(bytes_.begin() + position_, bytes_.begin() + position_ + count);
        position_ += count;
        return text;
    }
    Bytes ReadBlock() {
        const std::size_t count = Get(2);
        Need(count);
        Bytes block(bytes_.begin() + position_, bytes_.begin() + position_ + count);
        position_ += count;
        return block;
    }

  private:
    void Put(std::uint32_t value, int width) {
        for (int i = 0; i < width; ++i)
            bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    std::uint32_t Get(int width) {
        Need(static_cast<std::size_t>(width));
        std::uint32_t value = 0;
        for (int i = 0; i < width; ++i)
            value |= static_cast<std::uint32_t>(bytes_[position_ + i]) << (8 * i);
        position_ += static_cast<std::size_t>(width);
        return value;
    }
    void Need(std::size_t count) const {
        if (position_ + count > bytes_.size())
            throw std::out_of_range("short message");
    }
    Bytes bytes_;
    std::size_t position_ = 0;
};

void BM_MessageHandPacked(benchmark::State& state) {
    for (auto _ : state) {
        HandPacked message;
        for (int i = 0; i < 10; ++i)
            message.Int(i * 1000);
        message.Text(kName);
        message.Text(kGuild);
        message.Block(kBlock);
        int sum = 0;
        for (int i = 0; i < 10; ++i)
            sum += message.ReadInt();
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(message.ReadText());
        benchmark::DoNotOptimize(message.ReadText());
        benchmark::DoNotOptimize(message.ReadBlock());
    }
}
BENCHMARK(BM_MessageHandPacked);

}  // namespace

BENCHMARK_MAIN();
