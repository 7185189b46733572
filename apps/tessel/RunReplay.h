#pragma once
// tessel run --replay FILE: runs the game on the virtual clock with a session journal in
// place of the outside: each frame gets its recorded delta, input, socket connects and
// frames, web responses, SDK answers, clock values and random seed, and nothing goes out.
// What the game sends is checked against what the recorded game sent; the first
// difference (a request, bytes or an SDK call the journal does not hold at that frame)
// stops the run after its frame with one line and exit status 4, or, with --continue, is
// warned about and the run goes on with the live outside. The replay ends with the
// recorded run's last frame; a journal that was cut short ends it there with status 4.

#include <memory>
#include <string>

#include "platform/web/WebBackend.h"

namespace replay {
class Session;
}

namespace tessel_tool {

class ReplayWebBackend;

class RunReplay {
  public:
    static constexpr int kDivergedExit = 4;

    // Reads the journal (std::runtime_error naming the problem when it cannot be used).
    RunReplay(const std::string& path, bool continueLive);
    ~RunReplay();

    // Main thread, in the run's order (as RunRecord's); Finish after the game is down
    // throws ExitWithStatus(4) when the replay diverged or the journal ended early.
    void Start();
    float FrameDelta(long frame, float delta);
    void BeforeFrame();
    void AfterFrame(long frame);
    void End();
    void Finish() const;

  private:
    void OnDivergence(const std::string& line);

    std::string path_;
    bool continueLive_;
    std::unique_ptr<replay::Session> session_;
    std::shared_ptr<ReplayWebBackend> web_;
    std::shared_ptr<engine::WebBackend> liveWeb_;
    float delta_ = 0;         // the frame delta in force
    std::string endedEarly_;  // why the run stopped before the game did
};

}  // namespace tessel_tool
