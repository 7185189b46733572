#pragma once
// Reading the clips an override controller puts in place of named clips.

#include <string>

#include "platform/anim/Animator.h"

namespace Tessel {

class AnimatorExt {
  public:
    // The length in seconds of the clip that overrides the clip named `clip` in the
    // animator's override controller; 0 when any piece is missing (a missing overriding
    // clip is logged).
    static float GetClipLength(const engine::Animator* animator, const std::string& clip);
};

}  // namespace Tessel
