/*
 * Builds a rotation tween and attaches script callbacks to tweens and sequences. Callbacks pass
 * through CallIfPresent, which defers the check for a missing one until the step runs, so
 * attaching an empty callback still adds the step. Null tweens and sequences are ignored.
 */
#include "scriptui/LuaCallTween.h"

#include "platform/tween/Tweens.h"

namespace Tessel {

namespace {
// The returned function owns the callback, so the caller's copy need not outlive the call that
// attaches it.
engine::tween::TweenCallback CallIfPresent(LuaCallTween::Action callBack) {
    return [callBack = std::move(callBack)] {
        if (callBack)
            callBack();
    };
}
}  // namespace

std::shared_ptr<engine::tween::Tween> LuaCallTween::DoBlendableRotateBy(engine::Node* t, int rotate,
                                                                        float time, bool loop) {
    if (!t)
        return nullptr;
    auto tween = engine::tween::DOLocalRotate(*t, {0.f, 0.f, static_cast<float>(rotate)}, time,
                                              engine::tween::RotateMode::FastBeyond360);
    // Constant speed avoids slowing down and speeding up at each turn when the tween loops.
    tween->SetEase(engine::tween::Ease::Linear);
    if (loop)
        tween->SetLoops(-1);
    return tween;
}

void LuaCallTween::TweenAddCallBack(const std::shared_ptr<engine::tween::Tween>& tw,
                                    Action callBack) {
    if (tw)
        tw->OnComplete(CallIfPresent(std::move(callBack)));
}

void LuaCallTween::SequenceAddCallBack(const std::shared_ptr<engine::tween::Sequence>& seq,
                                       Action callBack) {
    if (seq)
        seq->AppendCallback(CallIfPresent(std::move(callBack)));
}

void LuaCallTween::SequenceInsertCallBack(const std::shared_ptr<engine::tween::Sequence>& seq,
                                          float time, Action callBack) {
    if (seq)
        seq->InsertCallback(time, CallIfPresent(std::move(callBack)));
}

}  // namespace Tessel
