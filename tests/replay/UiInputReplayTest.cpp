// The window's UI input through a recorded session and back: each input fed while
// recording is journaled in its frame, and a replay feeds the journal's input, not the
// live one, so the same handlers run in the same frames.

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/replay/JournalReader.h"
#include "platform/replay/Session.h"
#include "platform/ui/Button.h"
#include "platform/window/UiInput.h"
#include "tests/platform/ui/UiFixture.h"

namespace uitest {
namespace {

using engine::window::FeedUiInput;
using engine::window::UiInput;
using engine::window::UiKey;
using Kind = UiInput::Kind;
using FrameLog = std::vector<std::vector<std::string>>;

UiInput Pointer(Kind kind, float x, float y) {
    UiInput input;
    input.kind = kind;
    input.position = {x, y};
    return input;
}

// What the window hands over in frames 1-5: a press over the button, a frame with
// nothing, the release that clicks, a wheel turn and Submit, then a press released off it.
std::vector<std::vector<UiInput>> WindowFrames() {
    UiInput wheel = Pointer(Kind::Scroll, 150.f, 120.f);
    wheel.scroll = {0.f, -2.f};
    UiInput submit;
    submit.kind = Kind::Key;
    submit.key = UiKey::Submit;
    return {
        {Pointer(Kind::PointerMove, 150.f, 120.f), Pointer(Kind::PointerPress, 150.f, 120.f)},
        {},
        {Pointer(Kind::PointerRelease, 152.f, 121.f)},
        {wheel, submit},
        {Pointer(Kind::PointerPress, 150.f, 120.f), Pointer(Kind::PointerRelease, 600.f, 600.f)},
    };
}

class UiInputReplayTest : public UiTest {
  protected:
    void TearDown() override {
        replay::Session::Uninstall();
        std::filesystem::remove(path_);
        UiTest::TearDown();
    }

    // A button with a click handler and a receiver noting every UI event into the log.
    void Scene() {
        SceneObject* play = Element("Play", 100.f, 100.f, 200.f, 80.f);
        play->AddComponent<ui::Button>()->onClick().AddListener(
            [this] { events_.push_back("onClick"); });
        Record(play);
    }

    // Runs frames 1-5 with the session, feeding `live` to each frame as the window would
    // (a replay first feeds the journal's). The events of each frame.
    FrameLog Run(replay::Session& session, const std::vector<std::vector<UiInput>>& live) {
        FrameLog log;
        for (std::uint64_t frame = 1; frame <= live.size(); ++frame) {
            session.BeginFrame(frame);
            events_.clear();
            if (replay::Session::Replaying() != nullptr)
                while (const replay::JournalEvent* event = session.Take(replay::EventKind::UiInput))
                    engine::window::ReplayUiInput(replay::UiInputEvent::Decode(event->data));
            for (const UiInput& input : live[frame - 1])
                FeedUiInput(input);
            session.EndFrame();
            log.push_back(events_);
        }
        return log;
    }

    const std::string path_ = (std::filesystem::temp_directory_path() /
                               ("tessel-ui-input-" + std::to_string(::getpid()) + ".tsr"))
                                  .string();
};

TEST_F(UiInputReplayTest, RecordedWindowInputClicksInTheSameFramesOnReplay) {
    Scene();
    auto recording = replay::Session::Record(path_);
    recording->Install();
    const FrameLog recorded = Run(*recording, WindowFrames());
    recording->Finish();
    replay::Session::Uninstall();
    ASSERT_EQ(recorded[2], (std::vector<std::string>{"Up Play", "onClick", "Click Play"}));
    // Released off the button: no click.
    ASSERT_EQ(recorded[4], (std::vector<std::string>{"Down Play", "PotentialDrag Play", "Up Play",
                                                     "Exit Play"}));

    const replay::Journal journal = replay::ReadJournalFile(path_);
    std::vector<std::uint64_t> framesWithInput;
    for (const replay::JournalFrame& frame : journal.frames)
        for (const replay::JournalEvent& event : frame.events)
            if (event.kind == replay::EventKind::UiInput) {
                framesWithInput.push_back(frame.number);
                break;
            }
    EXPECT_EQ(framesWithInput, (std::vector<std::uint64_t>{1, 3, 4, 5}));

    // A fresh scene; live input that would click in every frame is dropped.
    UiTest::TearDown();
    UiTest::SetUp();
    Scene();
    auto replaying = replay::Session::Replay(journal);
    replaying->Install();
    const std::vector<std::vector<UiInput>> clickEveryFrame(
        5,
        {Pointer(Kind::PointerPress, 150.f, 120.f), Pointer(Kind::PointerRelease, 150.f, 120.f)});
    EXPECT_EQ(Run(*replaying, clickEveryFrame), recorded);
    EXPECT_FALSE(replaying->diverged());
}

TEST_F(UiInputReplayTest, EveryKindKeepsItsFieldsThroughTheJournal) {
    UiInput text;
    text.kind = Kind::Text;
    text.text = "h\xC3\xA9";
    UiInput right = Pointer(Kind::PointerPress, -1.5f, 7.25f);
    right.button = ui::InputButton::Middle;
    UiInput scroll = Pointer(Kind::Scroll, 3.f, 4.f);
    scroll.scroll = {1.f, -1.f};
    UiInput back;
    back.kind = Kind::Key;
    back.key = UiKey::Backspace;
    UiInput finger = Pointer(Kind::TouchDown, 8.f, 9.f);
    finger.finger = 3;
    UiInput lifted = Pointer(Kind::TouchUp, 8.f, 10.f);
    lifted.finger = 3;
    for (const UiInput& input : {text, right, scroll, back, Pointer(Kind::PointerMove, 1.f, 2.f),
                                 Pointer(Kind::PointerRelease, 5.f, 6.f), finger, lifted}) {
        const UiInput out = engine::window::FromJournal(
            replay::UiInputEvent::Decode(engine::window::ToJournal(input).Encode()));
        EXPECT_EQ(out.kind, input.kind);
        EXPECT_EQ(out.position.x, input.position.x);
        EXPECT_EQ(out.position.y, input.position.y);
        EXPECT_EQ(out.scroll.x, input.scroll.x);
        EXPECT_EQ(out.scroll.y, input.scroll.y);
        EXPECT_EQ(out.button, input.button);
        EXPECT_EQ(out.key, input.key);
        EXPECT_EQ(out.text, input.text);
        EXPECT_EQ(out.finger, input.finger);
    }
}

}  // namespace
}  // namespace uitest
