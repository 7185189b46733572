/*
 * Turns a node from the local rotation it has when the tween begins to a given end, by Euler
 * angles or by quaternion according to the mode.
 */
#include "platform/tween/Tweeners.h"

namespace engine::tween {

LocalRotationTween::LocalRotationTween(Node& node, Vector3 endEuler, float duration,
                                       RotateMode mode)
    : Tween(duration), node_(node), endEuler_(endEuler), mode_(mode) {
    SetTarget(&node.sceneObject());
}

void LocalRotationTween::Begin() {
    startEuler_ = node_.localEulerAngles();
    startRotation_ = node_.localRotation();
}

void LocalRotationTween::Render(float share, int loop) {
    const float eased = EasedShare(share, loop);
    // With z going from 0 to 720, an eased share of 0.25 sets 180 degrees.
    if (mode_ == RotateMode::FastBeyond360)
        node_.SetLocalEulerAngles(Vector3::LerpUnclamped(startEuler_, endEuler_, eased));
    else
        node_.SetLocalRotation(
            Quaternion::Slerp(startRotation_, Quaternion::Euler(endEuler_), eased));
}

}  // namespace engine::tween
