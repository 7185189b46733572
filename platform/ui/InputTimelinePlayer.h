#pragma once
// Replays an input timeline (see InputTimeline.h) in a run: a component on a hidden
// object that survives scene loads runs each frame's actions through the event system,
// at the start of the frame's updates. An action whose object is not in the scene is
// logged as an error, remembered as a failure and skipped.

#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/ui/InputTimeline.h"

namespace engine::ui {

class InputTimelinePlayer final : public engine::Component {
  public:
    explicit InputTimelinePlayer(std::vector<InputAction> actions) : actions_(std::move(actions)) {}

    // Actions not run yet.
    std::size_t pending() const { return actions_.size() - next_; }
    // What went wrong with the first action that could not be performed ("" when none).
    const std::string& firstFailure() const { return firstFailure_; }
    // The first action not run yet, in words ("" when every action ran).
    std::string FirstPending() const;

  protected:
    void Update() override;

  private:
    void Perform(const InputAction& action);
    static void FeedInputState(const InputAction& action);
    void Fail(const InputAction& action, const std::string& what);

    std::vector<InputAction> actions_;
    std::size_t next_ = 0;
    std::string firstFailure_;
};

// Reads the timeline file and starts replaying it from the next frame; throws
// std::runtime_error naming the file and the place of the fault when it cannot be read.
InputTimelinePlayer* StartInputTimeline(const std::string& path);

}  // namespace engine::ui
