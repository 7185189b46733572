// The session the recording and replaying hooks use, and the fields of its events: a
// recorded frame is what a replay takes back, in order and per frame; a missing or other
// event is one divergence line; event fields never read past their data.

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/replay/Events.h"
#include "platform/replay/JournalReader.h"
#include "platform/replay/Session.h"

namespace replay {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One event of every kind, with fields that use every length of varint they can.
std::vector<JournalEvent> EveryKind() {
    return {
        {EventKind::FrameDelta, EncodeFrameDelta(1.f / 60)},
        {EventKind::SocketConnect, SocketConnectEvent{-3, "Connection refused"}.Encode()},
        {EventKind::SocketReceived, SocketFrameEvent{1, Bytes(16, 7), Bytes(300, 'x')}.Encode()},
        {EventKind::SocketSent, SocketFrameEvent{1, Bytes(16, 1), {'h', 'i'}}.Encode()},
        {EventKind::HttpResponse,
         HttpResponseEvent{9, false, 200, std::nullopt, {{"Content-Type", "a/b"}}, {1, 2}}
             .Encode()},
        {EventKind::HttpRequest,
         HttpRequestEvent{9, "POST", "http://h/x", {{"Authorization", "<redacted>"}}, {3}}
             .Encode()},
        {EventKind::SdkAnswer, SdkAnswerEvent{1, "ShowRewardVideoAd", "{}"}.Encode()},
        {EventKind::SdkCall, SdkCallEvent{"RewardAdIsReady", "", true}.Encode()},
        {EventKind::Input, InputEvent{InputEvent::Op::TouchDown, "", 2, 10.5f, -3.f}.Encode()},
        {EventKind::Clock, ClockEvent{ClockEvent::Which::OsClock, 0.125}.Encode()},
        {EventKind::RandomSeed, EncodeRandomSeed(0x7fffffff)},
        {EventKind::HostLookup,
         HostLookupEvent{"game.example", "", "Name or service not known"}.Encode()},
        {EventKind::UiInput,
         UiInputEvent{UiInputEvent::Op::Scroll, 12.5f, -4.f, 0.f, 1.f, 2, 6, "\xc3\xa9"}.Encode()},
    };
}

TEST(SessionEventsTest, FieldsReadBackAndEveryShorterDataIsRefused) {
    for (const JournalEvent& event : EveryKind()) {
        const std::string kind(EventKindName(static_cast<std::uint8_t>(event.kind)));
        EXPECT_NO_THROW(CheckEvent(event)) << kind;
        for (std::size_t size = 0; size < event.data.size(); ++size) {
            const JournalEvent cut{event.kind,
                                   Bytes(event.data.begin(), event.data.begin() + size)};
            EXPECT_THROW(CheckEvent(cut), JournalError) << kind << " cut to " << size;
        }
        JournalEvent longer = event;
        longer.data.push_back(0);
        EXPECT_THROW(CheckEvent(longer), JournalError) << kind << " with a byte more";
    }
    const auto request = HttpRequestEvent::Decode(EveryKind()[5].data);
    EXPECT_EQ(request.url, "http://h/x");
    EXPECT_EQ(request.headers.at(0).second, "<redacted>");
    EXPECT_EQ(InputEvent::Decode(EveryKind()[8].data).y, -3.f);
    EXPECT_EQ(SdkCallEvent::Decode(EveryKind()[7].data).result, std::optional<bool>(true));
    // A length beyond the data and an out-of-range code are refused.
    EXPECT_THROW(SdkCallEvent::Decode({0, 0, 3}), JournalError);
    EXPECT_THROW(SocketConnectEvent::Decode({2, 0xff, 0x7f}), JournalError);
    EXPECT_THROW(InputEvent::Decode({42, 0, 0, 0, 0}), JournalError);
    const auto ui = UiInputEvent::Decode(EveryKind()[12].data);
    EXPECT_EQ(ui.op, UiInputEvent::Op::Scroll);
    EXPECT_EQ(ui.x, 12.5f);
    EXPECT_EQ(ui.scrollY, 1.f);
    EXPECT_EQ(ui.text, "\xc3\xa9");
    // An unknown operation, button or key is refused.
    EXPECT_THROW(UiInputEvent::Decode({9, 0, 0, 0, 0, 0, 0, 0}), JournalError);
    EXPECT_THROW(UiInputEvent::Decode({7, 0, 0, 0, 0, 0, 0, 0}), JournalError)
        << "a finger's operation carries its finger id";
    EXPECT_EQ(UiInputEvent::Decode({7, 0, 0, 0, 0, 0, 0, 0, 5}).finger, 5);
    EXPECT_THROW(UiInputEvent::Decode({1, 0, 0, 0, 0, 3, 0, 0}), JournalError);
    EXPECT_THROW(UiInputEvent::Decode({1, 0, 0, 0, 0, 0, 7, 0}), JournalError);
    EXPECT_NO_THROW(UiInputEvent::Decode({1, 0, 0, 0, 0, 0, 0, 0}));
}

class SessionTest : public ::testing::Test {
  protected:
    void TearDown() override {
        Session::Uninstall();
        std::filesystem::remove(path_);
    }

    // Records frames 1-3 (frame 2 with nothing) and reads the journal back.
    Journal Recorded() {
        auto session = Session::Record(path_);
        session->Install();
        EXPECT_EQ(Session::Recording(), session.get());
        EXPECT_EQ(Session::Replaying(), nullptr);
        for (std::uint64_t frame = 1; frame <= 3; ++frame) {
            session->BeginFrame(frame);
            if (frame != 2) {
                session->Add(EventKind::Clock,
                             ClockEvent{ClockEvent::Which::OsTime, 1.0 * frame}.Encode());
                session->Add(EventKind::SocketSent, SocketFrameEvent{1, {}, {'a'}}.Encode());
                session->Add(EventKind::SocketSent, SocketFrameEvent{2, {}, {'b'}}.Encode());
            }
            session->EndFrame();
        }
        session->Finish();
        return ReadJournalFile(path_);
    }

    const std::string path_ = (std::filesystem::temp_directory_path() /
                               ("tessel-session-" + std::to_string(::getpid()) + ".tsr"))
                                  .string();
};

TEST_F(SessionTest, ARecordedFrameIsTakenBackInOrderAndOnlyInItsFrame) {
    const Journal journal = Recorded();
    ASSERT_EQ(journal.frames.size(), 2u);  // frame 2 held nothing
    EXPECT_TRUE(journal.ended);
    EXPECT_EQ(journal.endFrame, 3u);

    auto session = Session::Replay(journal);
    session->Install();
    ASSERT_EQ(Session::Replaying(), session.get());
    const auto ofSocket = [](std::int64_t type) {
        return [type](const JournalEvent& event) {
            return SocketFrameEvent::Decode(event.data).socketType == type;
        };
    };
    session->BeginFrame(1);
    // The second socket's frame is found past the first's, which stays for its taker.
    const JournalEvent* peeked = session->Peek(EventKind::SocketSent, ofSocket(2));
    EXPECT_EQ(session->Peek(EventKind::SocketSent, ofSocket(2)), peeked);  // left in place
    const JournalEvent* second = session->Take(EventKind::SocketSent, ofSocket(2));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second, peeked);
    EXPECT_EQ(SocketFrameEvent::Decode(second->data).payload, Bytes{'b'});
    EXPECT_EQ(session->Take(EventKind::SocketSent, ofSocket(2)), nullptr);
    ASSERT_NE(session->Take(EventKind::SocketSent), nullptr);
    EXPECT_EQ(session->Take(EventKind::SocketSent), nullptr);
    EXPECT_EQ(session->Frame(3), &session->journal().frames[1]);
    session->BeginFrame(2);
    EXPECT_EQ(session->Take(EventKind::Clock), nullptr);
    session->BeginFrame(3);
    ASSERT_NE(session->Take(EventKind::Clock), nullptr);
    EXPECT_FALSE(session->diverged());
}

TEST_F(SessionTest, TheFirstDivergenceIsOneLineAndGoingLiveEndsTheReplay) {
    auto session = Session::Replay(Recorded());
    session->Install();
    std::vector<std::string> lines;
    session->SetDivergenceHandler([&](const std::string& line) { lines.push_back(line); });
    session->SetLocator([] { return std::string("game.lua:7"); });
    const auto describe = [](const Bytes& data) {
        return SocketFrameEvent::Decode(data).Describe();
    };
    session->BeginFrame(3);
    EXPECT_TRUE(
        session->Expect(EventKind::SocketSent, SocketFrameEvent{1, {}, {'a'}}.Encode(), describe));
    EXPECT_FALSE(
        session->Expect(EventKind::SocketSent, SocketFrameEvent{2, {}, {'c'}}.Encode(), describe));
    EXPECT_FALSE(
        session->Expect(EventKind::SocketSent, SocketFrameEvent{2, {}, {'d'}}.Encode(), describe));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "replay diverged in frame 3: expected socket 2 frame of 1 bytes \"b\", got socket 2 "
              "frame of 1 bytes \"c\" (at game.lua:7)");
    EXPECT_EQ(session->divergence(), lines[0]);
    session->GoLive();
    EXPECT_EQ(Session::Replaying(), nullptr);
    EXPECT_EQ(Session::Current(), session.get());
}

TEST_F(SessionTest, ExpectingPastTheFramesEventsNamesWhatTheGameDid) {
    auto session = Session::Replay(Recorded());
    std::string line;
    session->SetDivergenceHandler([&](const std::string& text) { line = text; });
    session->BeginFrame(2);
    session->Expect(EventKind::SdkCall, SdkCallEvent{"Cashout", "{}", std::nullopt}.Encode(),
                    [](const Bytes& data) { return SdkCallEvent::Decode(data).Describe(); });
    EXPECT_EQ(line,
              "replay diverged in frame 2: expected no further sdk call in this frame, got SDK "
              "call Cashout {}");
}

}  // namespace
}  // namespace replay
