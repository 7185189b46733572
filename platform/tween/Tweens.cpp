/*
 * Builds the tween object for each kind of change and registers it with the TweenManager before
 * returning it. The caller and the manager then share ownership, so a caller may drop the result
 * and the tween still runs. Settings chained onto the result in the same call take effect before
 * its first advance, since the manager starts it a frame later.
 */
#include "platform/tween/Tweens.h"

namespace engine::tween {

namespace {
// Shared by the three To overloads. The getter is not called here but in ValueTween's Begin, so
// whatever both callbacks capture must outlive the tween.
template <class T>
std::shared_ptr<Tween> ValueTo(std::function<T()> getter, std::function<void(T)> setter, T end,
                               float duration) {
    return TweenManager::Get().Add<Tween>(
        std::make_shared<ValueTween<T>>(std::move(getter), std::move(setter), end, duration));
}
}  // namespace

std::shared_ptr<Tween> To(std::function<float()> getter, std::function<void(float)> setter,
                          float end, float duration) {
    return ValueTo<float>(std::move(getter), std::move(setter), end, duration);
}

std::shared_ptr<Tween> To(std::function<Vector2()> getter, std::function<void(Vector2)> setter,
                          Vector2 end, float duration) {
    return ValueTo<Vector2>(std::move(getter), std::move(setter), end, duration);
}

std::shared_ptr<Tween> To(std::function<Vector3()> getter, std::function<void(Vector3)> setter,
                          Vector3 end, float duration) {
    return ValueTo<Vector3>(std::move(getter), std::move(setter), end, duration);
}

// The tween keeps a reference to the node, not a copy, and its constructor makes the node's scene
// object the target.
std::shared_ptr<Tween> DOMove(Node& node, Vector3 end, float duration) {
    return TweenManager::Get().Add<Tween>(
        std::make_shared<NodeTween<NodeProperty::Position>>(node, end, duration));
}

std::shared_ptr<Tween> DOLocalMove(Node& node, Vector3 end, float duration) {
    return TweenManager::Get().Add<Tween>(
        std::make_shared<NodeTween<NodeProperty::LocalPosition>>(node, end, duration));
}

std::shared_ptr<Tween> DOScale(Node& node, Vector3 end, float duration) {
    return TweenManager::Get().Add<Tween>(
        std::make_shared<NodeTween<NodeProperty::LocalScale>>(node, end, duration));
}

std::shared_ptr<Tween> DOLocalRotate(Node& node, Vector3 endEuler, float duration,
                                     RotateMode mode) {
    return TweenManager::Get().Add<Tween>(
        std::make_shared<LocalRotationTween>(node, endEuler, duration, mode));
}

std::shared_ptr<Sequence> MakeSequence() {
    // Add deduces Sequence here, so the caller gets the sequence's own interface and not just
    // Tween's.
    return TweenManager::Get().Add(std::make_shared<Sequence>());
}

}  // namespace engine::tween
