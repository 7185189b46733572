#pragma once
// The tweens of values: any float or vector reached through a getter and a setter, and
// a node's position, local position, local scale and local rotation. Each reads its
// start value when its delay is over and moves to the end value given.

#include <functional>

#include "platform/engine/Math.h"
#include "platform/engine/Node.h"
#include "platform/engine/SceneObject.h"
#include "platform/tween/Tween.h"

namespace engine::tween {

template <class T>
T LerpValue(T from, T to, float t) {
    return from + (to - from) * t;
}

template <class T>
class ValueTween final : public Tween {
  public:
    ValueTween(std::function<T()> getter, std::function<void(T)> setter, T end, float duration)
        : Tween(duration), getter_(std::move(getter)), setter_(std::move(setter)), end_(end) {}

  protected:
    void Begin() override { start_ = getter_(); }
    void Render(float share, int loop) override {
        setter_(LerpValue(start_, end_, EasedShare(share, loop)));
    }

  private:
    std::function<T()> getter_;
    std::function<void(T)> setter_;
    T start_{};
    T end_;
};

enum class NodeProperty { Position, LocalPosition, LocalScale };

// The node's scene object is the target: the tween stops with it.
template <NodeProperty Property>
class NodeTween final : public Tween {
  public:
    NodeTween(Node& node, Vector3 end, float duration) : Tween(duration), node_(node), end_(end) {
        SetTarget(&node.sceneObject());
    }

  protected:
    void Begin() override { start_ = Get(); }
    void Render(float share, int loop) override {
        Set(Vector3::LerpUnclamped(start_, end_, EasedShare(share, loop)));
    }

  private:
    Vector3 Get() const {
        if constexpr (Property == NodeProperty::Position)
            return node_.position();
        else if constexpr (Property == NodeProperty::LocalPosition)
            return node_.localPosition();
        else
            return node_.localScale();
    }
    void Set(Vector3 value) {
        if constexpr (Property == NodeProperty::Position)
            node_.SetPosition(value);
        else if constexpr (Property == NodeProperty::LocalPosition)
            node_.SetLocalPosition(value);
        else
            node_.SetLocalScale(value);
    }

    Node& node_;
    Vector3 start_;
    Vector3 end_;
};

// Fast: the shortest way to the end rotation. FastBeyond360: each Euler angle runs the
// whole way from its start to its end, so an end of 720 about z makes two whole turns.
enum class RotateMode { Fast, FastBeyond360 };

class LocalRotationTween final : public Tween {
  public:
    LocalRotationTween(Node& node, Vector3 endEuler, float duration, RotateMode mode);

  protected:
    void Begin() override;
    void Render(float share, int loop) override;

  private:
    Node& node_;
    Vector3 endEuler_;
    RotateMode mode_;
    Vector3 startEuler_;
    Quaternion startRotation_;
};

}  // namespace engine::tween
