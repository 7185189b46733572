#pragma once
// tessel run --record FILE: journals, frame by frame, what enters the game from outside
// (socket connects and frames, web responses, SDK answers, input, clock reads, the
// random seed, the frame deltas) and what it sends, as the check of a replay. Results
// reach the game at frame starts only, as on the virtual clock: a real-time run lets no
// frame wait for them (nothing is settled), but one that arrives while a frame runs is
// seen from the next, so the journal's frame is the one the game saw it in.

#include <memory>
#include <string>

#include "platform/web/WebBackend.h"

namespace replay {
class Session;
}

namespace tessel_tool {

class RecordingWebBackend;

class RunRecord {
  public:
    // `settled`: the run settles its frames itself (--fast).
    RunRecord(std::string path, bool settled);
    ~RunRecord();

    // Main thread, in the run's order: Start before the first frame, FrameDelta first in
    // every frame, BeforeFrame after settling, AfterFrame after the frame, End after the
    // last frame, before the game is taken down (what it does then is not journaled). A
    // frame that cannot be written (beyond the bound, a full disk) ends the recording with
    // an error line; the run goes on.
    void Start();
    float FrameDelta(long frame, float delta);
    void BeforeFrame();
    void AfterFrame();
    void End();

  private:
    // Ends the recording; `finished` writes the end record.
    void Stop(bool finished);

    std::string path_;
    bool settled_;
    float delta_ = 0;  // the last frame's
    std::unique_ptr<replay::Session> session_;
    std::shared_ptr<RecordingWebBackend> web_;
    std::shared_ptr<engine::WebBackend> liveWeb_;
};

}  // namespace tessel_tool
