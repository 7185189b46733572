#pragma once
// Tweens of UI elements: a rect node's anchored position and size, a graphic's colour and
// its alpha alone. Each reads its start value when its delay is over and stops quietly
// once its element is destroyed (see platform/tween/Tween.h).

#include <memory>

#include "platform/assets/Color.h"
#include "platform/engine/Math.h"
#include "platform/tween/Tween.h"

namespace engine::ui {

class CanvasGroup;
class Graphic;
class RectTransform;

std::shared_ptr<tween::Tween> DOAnchorPos(RectTransform& rect, Vector2 end, float duration);
std::shared_ptr<tween::Tween> DOSizeDelta(RectTransform& rect, Vector2 end, float duration);
std::shared_ptr<tween::Tween> DOColor(Graphic& graphic, Color end, float duration);
std::shared_ptr<tween::Tween> DOFade(Graphic& graphic, float alpha, float duration);
// The group's alpha.
std::shared_ptr<tween::Tween> DOFade(CanvasGroup& group, float alpha, float duration);

}  // namespace engine::ui
