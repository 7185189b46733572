#pragma once
// Tween helpers for scripts: an endless spin ready-made, and plain script callbacks
// attached to tweens and sequences. A missing callback is ignored when the step runs.

#include <memory>

#include "platform/engine/Callback.h"
#include "platform/engine/Node.h"
#include "platform/tween/Sequence.h"
#include "platform/tween/Tween.h"

namespace Tessel {

class LuaCallTween {
  public:
    using Action = engine::Callback<void()>;

    // A linear tween of t's local rotation to the Euler angles (0, 0, rotate) over `time`
    // seconds, turning the whole way beyond 360 degrees, endless when `loop` holds.
    // nullptr without a transform.
    std::shared_ptr<engine::tween::Tween> DoBlendableRotateBy(engine::Node* t, int rotate,
                                                              float time, bool loop);
    // Sets the tween's completion callback to one that calls callBack.
    void TweenAddCallBack(const std::shared_ptr<engine::tween::Tween>& tw, Action callBack);
    // Appends to the sequence a step that calls callBack.
    void SequenceAddCallBack(const std::shared_ptr<engine::tween::Sequence>& seq, Action callBack);
    // Inserts at `time` seconds from the sequence's start a step that calls callBack.
    void SequenceInsertCallBack(const std::shared_ptr<engine::tween::Sequence>& seq, float time,
                                Action callBack);
};

}  // namespace Tessel
