#include "platform/ui/UiTweens.h"

#include "platform/tween/TweenManager.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"

namespace engine::ui {

namespace {

// A value of `element` reached through a getter and a setter; the element is the target.
template <class Element, class T>
class ElementTween final : public tween::Tween {
  public:
    using Getter = T (*)(const Element&);
    using Setter = void (*)(Element&, T start, T end, float share);
    ElementTween(Element& element, Getter get, Setter set, T end, float duration)
        : Tween(duration), element_(element), get_(get), set_(set), end_(end) {
        SetTarget(&element);
    }

  protected:
    void Begin() override { start_ = get_(element_); }
    void Render(float share, int loop) override {
        set_(element_, start_, end_, EasedShare(share, loop));
    }

  private:
    Element& element_;
    Getter get_;
    Setter set_;
    T start_{};
    T end_;
};

template <class Element, class T>
std::shared_ptr<tween::Tween> Start(Element& element, typename ElementTween<Element, T>::Getter get,
                                    typename ElementTween<Element, T>::Setter set, T end,
                                    float duration) {
    return tween::TweenManager::Get().Add<tween::Tween>(
        std::make_shared<ElementTween<Element, T>>(element, get, set, end, duration));
}

}  // namespace

std::shared_ptr<tween::Tween> DOAnchorPos(RectTransform& rect, Vector2 end, float duration) {
    return Start<RectTransform, Vector2>(
        rect, [](const RectTransform& r) { return r.anchoredPosition(); },
        [](RectTransform& r, Vector2 from, Vector2 to, float t) {
            r.SetAnchoredPosition(from + (to - from) * t);
        },
        end, duration);
}

std::shared_ptr<tween::Tween> DOSizeDelta(RectTransform& rect, Vector2 end, float duration) {
    return Start<RectTransform, Vector2>(
        rect, [](const RectTransform& r) { return r.sizeDelta(); },
        [](RectTransform& r, Vector2 from, Vector2 to, float t) {
            r.SetSizeDelta(from + (to - from) * t);
        },
        end, duration);
}

std::shared_ptr<tween::Tween> DOColor(Graphic& graphic, Color end, float duration) {
    return Start<Graphic, Color>(
        graphic, [](const Graphic& g) { return g.color(); },
        [](Graphic& g, Color from, Color to, float t) { g.SetColor(Color::Lerp(from, to, t)); },
        end, duration);
}

std::shared_ptr<tween::Tween> DOFade(Graphic& graphic, float alpha, float duration) {
    // The colour stays as it is when the fade runs; only its alpha moves.
    return Start<Graphic, float>(
        graphic, [](const Graphic& g) { return g.color().a; },
        [](Graphic& g, float from, float to, float t) {
            Color color = g.color();
            color.a = from + (to - from) * t;
            g.SetColor(color);
        },
        alpha, duration);
}

std::shared_ptr<tween::Tween> DOFade(CanvasGroup& group, float alpha, float duration) {
    return Start<CanvasGroup, float>(
        group, [](const CanvasGroup& g) { return g.alpha(); },
        [](CanvasGroup& g, float from, float to, float t) { g.SetAlpha(from + (to - from) * t); },
        alpha, duration);
}

}  // namespace engine::ui
