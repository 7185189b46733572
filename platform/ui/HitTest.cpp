#include "platform/ui/HitTest.h"

#include <cstdint>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/engine/SceneObject.h"
#include "platform/engine/SceneRevision.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"

namespace engine::ui {

namespace {

// Whether components of a dynamic type are graphics, answered once per type: a cast per
// component of every element was most of the time spent building the hit list.
bool IsGraphicType(const Component& component) {
    static std::vector<std::pair<const std::type_info*, bool>> known;
    const std::type_info* type = &typeid(component);
    for (const auto& [seen, graphic] : known)
        if (seen == type)
            return graphic;
    const bool graphic = dynamic_cast<const Graphic*>(&component) != nullptr;
    known.emplace_back(type, graphic);
    return graphic;
}

bool CatchesPointer(const SceneObject& object) {
    for (const auto& component : object.components()) {
        if (!component->alive() || !component->enabled() || !IsGraphicType(*component))
            continue;
        if (dynamic_cast<const Graphic&>(*component).raycastTarget())
            return true;
    }
    return false;
}

// One element that may be hit or that clips what is below it, in drawing order.
struct Target {
    Affine2D fromCanvas;  // canvas units to the element's own space
    Rect local;
    SceneObject* object;  // nullptr for a mask that catches nothing itself
    int clip;             // the nearest mask above it (an index into the list), or -1
};

struct CanvasTargets {
    const Canvas* canvas;
    std::size_t end;  // its targets end here; the previous canvas's end is its start
};

// Every active canvas's targets, built from the scene and kept while the scene's
// revision stays the same (a pointer event mostly finds the scene as the last one did).
struct HitList {
    std::uint64_t revision = ~std::uint64_t{0};
    std::vector<Target> targets;
    std::vector<CanvasTargets> canvases;  // in drawing order
};

void Collect(const Node& node, const RectFrame& parent, int clip, std::vector<Target>& out) {
    const SceneObject& object = node.sceneObject();
    if (!object.activeInHierarchy())
        return;
    RectFrame frame;
    if (const RectTransform* layout = PlacingRect(node)) {
        if (const CanvasGroup* group = layout->group(); group && !group->blocksRaycasts())
            return;
        frame = layout->FrameIn(parent);
        if (frame.toCanvas.determinant() == 0.f)
            return;  // squashed flat: nothing here or below can hold a point
        SceneObject* catcher = CatchesPointer(object) ? const_cast<SceneObject*>(&object) : nullptr;
        if (catcher || layout->clipsChildren())
            out.push_back({frame.toCanvas.Inverse(), frame.local, catcher, clip});
        if (layout->clipsChildren())
            clip = static_cast<int>(out.size()) - 1;
    } else if (node.placement()) {
        return;  // a nested canvas is a layer of its own
    } else {
        frame = {parent.toCanvas * NodeToParent(node), parent.local};
        if (frame.toCanvas.determinant() == 0.f)
            return;
    }
    for (const Node* child : node.children())
        Collect(*child, frame, clip, out);
}

const HitList& CurrentHitList() {
    static HitList list;
    if (list.revision == SceneRevision::current())
        return list;
    list.targets.clear();
    list.canvases.clear();
    for (const Canvas* canvas : Canvas::InDrawingOrder()) {
        const RectFrame frame = CanvasFrame(*canvas);
        for (const Node* child : canvas->node().children())
            Collect(*child, frame, -1, list.targets);
        list.canvases.push_back({canvas, list.targets.size()});
    }
    list.revision = SceneRevision::current();
    return list;
}

bool Holds(const Target& target, Vector2 canvasPoint) {
    return Contains(target.local, target.fromCanvas.Apply(canvasPoint));
}

bool InsideMasks(const std::vector<Target>& targets, int clip, Vector2 canvasPoint) {
    for (; clip >= 0; clip = targets[static_cast<std::size_t>(clip)].clip)
        if (!Holds(targets[static_cast<std::size_t>(clip)], canvasPoint))
            return false;
    return true;
}

}  // namespace

SceneObject* HitTest(Vector2 screen) {
    // Nothing here calls out, so neither the registry nor the list can change under it.
    const HitList& list = CurrentHitList();
    for (std::size_t at = list.canvases.size(); at-- > 0;) {
        const std::size_t begin = at == 0 ? 0 : list.canvases[at - 1].end;
        const Vector2 point = list.canvases[at].canvas->ScreenToCanvas(screen);
        // The last target in drawing order is on top.
        for (std::size_t i = list.canvases[at].end; i-- > begin;) {
            const Target& target = list.targets[i];
            if (target.object && Holds(target, point) &&
                InsideMasks(list.targets, target.clip, point))
                return target.object;
        }
    }
    return nullptr;
}

}  // namespace engine::ui
