// The receiver's frame reading, driven by scripted chunks instead of a socket.

#include "net/socket/FrameReader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <string>

#include "net/socket/ByteMsgPacket.h"
#include "tests/support/FrameServer.h"
#include "tests/support/LogCapture.h"

namespace Tessel::testing {
namespace {

using ::testing::HasSubstr;

// Hands out its chunks one receive at a time (a chunk larger than asked is split); an
// empty chunk, or none left, reads as the end of the stream.
class ChunkSource {
  public:
    explicit ChunkSource(std::deque<Bytes> chunks) : chunks_(std::move(chunks)) {}

    std::size_t operator()(std::uint8_t* data, std::size_t size) {
        ++receives;
        asked += size;
        if (chunks_.empty())
            return 0;
        Bytes& chunk = chunks_.front();
        const std::size_t count = std::min(size, chunk.size());
        std::memcpy(data, chunk.data(), count);
        chunk.erase(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(count));
        if (chunk.empty() || count == 0)
            chunks_.pop_front();
        return count;
    }

    int receives = 0;
    std::size_t asked = 0;

  private:
    std::deque<Bytes> chunks_;
};

Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t count) {
    return Bytes(bytes.begin() + from, bytes.begin() + from + count);
}

class FrameReaderTest : public ::testing::Test {
  protected:
    // Reads with a source that the test keeps, so it can count the receives.
    std::shared_ptr<IMsgPacket> Read(ChunkSource& source) {
        FrameReader reader(
            [&source](std::uint8_t* data, std::size_t size) { return source(data, size); });
        return reader.ReadFrame();
    }
    std::vector<std::string> RetryLines() const {
        std::vector<std::string> lines;
        for (const auto& message : log_.At(engine::LogSeverity::Info))
            if (message.find(": RECEIVE_HEADER_SIZE = ") == 0)
                lines.push_back(message);
        return lines;
    }

    LogCapture log_;
};

TEST_F(FrameReaderTest, FramesFollowEachOtherDirectly) {
    const Bytes empty = EncodeFrame(WireFrame::With(1, {}));
    const Bytes hundred = EncodeFrame(WireFrame::With(2, Bytes(100, 7)));
    Bytes stream = empty;
    stream.insert(stream.end(), hundred.begin(), hundred.end());
    ChunkSource source({stream});
    FrameReader reader([&source](std::uint8_t* d, std::size_t n) { return source(d, n); });

    auto first = reader.ReadFrame();
    EXPECT_EQ(first->Oid(), 1u);
    EXPECT_TRUE(first->Buffer().empty());
    EXPECT_EQ(source.receives, 1);  // no body read for an empty payload
    auto second = reader.ReadFrame();
    EXPECT_EQ(second->Oid(), 2u);
    EXPECT_EQ(second->Size(), 112u);
    EXPECT_EQ(second->Buffer(), Bytes(100, 7));
    EXPECT_TRUE(RetryLines().empty());
}

// Reading ahead takes several frames per receive, yet each read still makes at most one
// receive and returns what a direct receive would have: no retry unless the peer split
// the header itself.
TEST_F(FrameReaderTest, ReadAheadKeepsFramesAndRetriesAsTheyArrive) {
    const Bytes small = EncodeFrame(WireFrame::With(1, Bytes(5, 1)));
    const Bytes hundred = EncodeFrame(WireFrame::With(2, Bytes(100, 2)));
    const Bytes large = EncodeFrame(WireFrame::With(3, Bytes(5000, 3)));
    const auto join = [](std::initializer_list<Bytes> frames) {
        Bytes stream;
        for (const Bytes& frame : frames)
            stream.insert(stream.end(), frame.begin(), frame.end());
        return stream;
    };
    struct Case {
        const char* name;
        std::deque<Bytes> chunks;
        std::size_t capacity;
        std::vector<std::size_t> payloads;
        int receives;
        std::size_t retries;
    };
    const std::vector<Case> cases = {
        {"three frames in one receive", {join({small, hundred, small})}, 4096, {5, 100, 5}, 1, 0},
        // 120 bytes hold the first frame and 4 bytes of the second header.
        {"a header across the buffer's end", {join({hundred, hundred})}, 120, {100, 100}, 2, 0},
        // 64 bytes bring the header; the rest of the body is read straight into place.
        {"a body larger than the buffer", {large}, 64, {5000}, 2, 0},
        {"a header the peer split 10/4/2",
         {Slice(small, 0, 10), Slice(small, 10, 4), Slice(small, 14, 7)},
         4096,
         {5},
         3,
         2},
    };
    for (const Case& c : cases) {
        log_.Clear();
        ChunkSource source(c.chunks);
        FrameReader reader(FrameReader::ReadAhead(
            [&source](std::uint8_t* d, std::size_t n) { return source(d, n); }, c.capacity));
        for (std::size_t size : c.payloads) {
            auto packet = reader.ReadFrame();
            ASSERT_NE(packet, nullptr) << c.name;
            ASSERT_EQ(packet->Buffer().size(), size) << c.name;
            EXPECT_EQ(packet->Buffer(), Bytes(size, static_cast<std::uint8_t>(packet->Oid())))
                << c.name;
        }
        EXPECT_EQ(source.receives, c.receives) << c.name;
        EXPECT_EQ(RetryLines().size(), c.retries) << c.name;
    }
}

TEST_F(FrameReaderTest, AHeaderIn10And4And2BytesLogsTwoRetries) {
    const Bytes frame = EncodeFrame(WireFrame::With(9, {1, 2, 3}));
    ChunkSource source(
        {Slice(frame, 0, 10), Slice(frame, 10, 4), Slice(frame, 14, 2), Slice(frame, 16, 3)});
    auto packet = Read(source);
    EXPECT_EQ(packet->Oid(), 9u);
    EXPECT_EQ(packet->Buffer(), (Bytes{1, 2, 3}));
    const auto lines = RetryLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0],
              ": RECEIVE_HEADER_SIZE = 14;retry 1;\n content:(15,0,0,0,9,0,0,0,0,0,0,0,0,0)\n");
    EXPECT_THAT(lines[1], HasSubstr("= 16;retry 2;"));
}

TEST_F(FrameReaderTest, TheSixthRetryEndsTheHeaderEvenWhenItCompletesIt) {
    const Bytes frame = EncodeFrame(WireFrame::With(1, {}));
    std::deque<Bytes> chunks;
    for (int i = 0; i < 6; ++i)
        chunks.push_back(Slice(frame, static_cast<std::size_t>(i) * 2, 2));
    chunks.push_back(Slice(frame, 12, 4));  // the sixth retry completes the header
    ChunkSource source(chunks);
    try {
        Read(source);
        FAIL() << "the header phase did not fail";
    } catch (const std::runtime_error& error) {
        EXPECT_THAT(error.what(), HasSubstr("= 16;retry 6;"));
    }
    EXPECT_EQ(RetryLines().size(), 6u);
}

TEST_F(FrameReaderTest, APeerThatClosesMidHeaderFailsAfterSixRetries) {
    ChunkSource source({Bytes{1, 2, 3}});
    EXPECT_THROW(Read(source), std::runtime_error);
    const auto lines = RetryLines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[5], ": RECEIVE_HEADER_SIZE = 3;retry 6;\n content:(1,2,3)\n");
}

TEST_F(FrameReaderTest, APeerThatClosesMidBodyFails) {
    Bytes frame = EncodeFrame(WireFrame::With(1, Bytes(50, 1)));
    frame.resize(16 + 20);
    ChunkSource source({frame});
    try {
        Read(source);
        FAIL() << "a short body was accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "RECEIVE_HEADER_SIZE=0");
    }
}

TEST_F(FrameReaderTest, SizeFieldsThatLeaveNoBodyGiveAnEmptyPayload) {
    for (std::uint32_t size : {12u, 11u, 5u, 0u}) {
        WireFrame frame;
        frame.size = size;
        frame.oid = 3;
        const Bytes next = EncodeFrame(WireFrame::With(4, {8}));
        Bytes stream = EncodeHeader(frame);
        stream.insert(stream.end(), next.begin(), next.end());
        ChunkSource source({stream});
        FrameReader reader([&source](std::uint8_t* d, std::size_t n) { return source(d, n); });
        auto packet = reader.ReadFrame();
        ASSERT_NE(packet, nullptr) << size;
        EXPECT_TRUE(packet->Buffer().empty()) << size;
        EXPECT_EQ(reader.ReadFrame()->Buffer(), Bytes{8}) << size;  // the stream stays aligned
    }
}

TEST_F(FrameReaderTest, APayloadOfExactlyTheLimitIsReadAndOneMoreIsRefused) {
    const int limit = ByteMsgPacket::MAX_RECV_SIZE;
    WireFrame atLimit;
    atLimit.size = static_cast<std::uint32_t>(12 + limit);
    ChunkSource source({EncodeHeader(atLimit), Bytes(static_cast<std::size_t>(limit), 0x5A)});
    auto packet = Read(source);
    ASSERT_NE(packet, nullptr);
    EXPECT_EQ(packet->Buffer().size(), static_cast<std::size_t>(limit));

    WireFrame overLimit;
    overLimit.size = atLimit.size + 1;
    ChunkSource refused({EncodeHeader(overLimit), Bytes(8, 1)});
    EXPECT_EQ(Read(refused), nullptr);
    EXPECT_EQ(refused.asked, 16u);  // nothing of the body was asked for
    EXPECT_EQ(log_.At(engine::LogSeverity::Warning),
              std::vector<std::string>{"packet size > 10485760 "});
}

// The size field is unsigned: one of 2^31 + 12 or more announces a body of 2 GiB or more,
// which is refused like any other oversize body, never read as an empty one.
TEST_F(FrameReaderTest, SizeFieldsFromTheTopHalfAreOversize) {
    for (std::uint32_t size : {0x7FFFFFFFu, 0x8000000Bu, 0x8000000Cu, 0xFFFFFFF4u, 0xFFFFFFFFu}) {
        log_.Clear();
        WireFrame frame;
        frame.size = size;
        ChunkSource source({EncodeHeader(frame), EncodeFrame(WireFrame::With(4, {8}))});
        EXPECT_EQ(Read(source), nullptr) << size;
        EXPECT_EQ(source.asked, 16u) << size;
        EXPECT_EQ(log_.At(engine::LogSeverity::Warning),
                  std::vector<std::string>{"packet size > 10485760 "})
            << size;
    }
}

TEST_F(FrameReaderTest, SourceErrorsPassThrough) {
    FrameReader reader([](std::uint8_t*, std::size_t) -> std::size_t {
        throw std::system_error(ECONNRESET, std::system_category(), "receive");
    });
    EXPECT_THROW(reader.ReadFrame(), std::system_error);
}

}  // namespace
}  // namespace Tessel::testing
