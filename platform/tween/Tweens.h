#pragma once
// Making tweens: each function makes a tween, hands it to the TweenManager (it runs
// from the next frame) and returns it for further settings.
//
//   auto spin = tween::DOLocalRotate(node, {0, 0, 720}, 2.f, tween::RotateMode::FastBeyond360);
//   spin->SetEase(tween::Ease::Linear).SetLoops(-1);

#include <functional>
#include <memory>

#include "platform/engine/Math.h"
#include "platform/tween/Sequence.h"
#include "platform/tween/TweenManager.h"
#include "platform/tween/Tweeners.h"

namespace engine::tween {

std::shared_ptr<Tween> To(std::function<float()> getter, std::function<void(float)> setter,
                          float end, float duration);
std::shared_ptr<Tween> To(std::function<Vector2()> getter, std::function<void(Vector2)> setter,
                          Vector2 end, float duration);
std::shared_ptr<Tween> To(std::function<Vector3()> getter, std::function<void(Vector3)> setter,
                          Vector3 end, float duration);
std::shared_ptr<Tween> DOMove(Node& node, Vector3 end, float duration);
std::shared_ptr<Tween> DOLocalMove(Node& node, Vector3 end, float duration);
std::shared_ptr<Tween> DOScale(Node& node, Vector3 end, float duration);
std::shared_ptr<Tween> DOLocalRotate(Node& node, Vector3 endEuler, float duration,
                                     RotateMode mode = RotateMode::Fast);
std::shared_ptr<Sequence> MakeSequence();

}  // namespace engine::tween
