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
    std::size_t begin, end;  // its targets
};

// Every active canvas's targets, built from the scene and kept while the scene's
// revision stays the same (a pointer event mostly finds the scene as the last one did).
struct HitList {
    std::uint64_t revision = ~std::uint64_t{0};
    std::vector<Target> targets;
    std::vector<CanvasTargets> canvases;  // by sortingOrder, as drawn
    bool throughCameras = false;          // whether some canvas is drawn through a camera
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
    list.throughCameras = false;
    for (const Canvas* canvas : Canvas::InDrawingOrder()) {
        const RectFrame frame = CanvasFrame(*canvas);
        const std::size_t begin = list.targets.size();
        for (const Node* child : canvas->node().children())
            Collect(*child, frame, -1, list.targets);
        list.canvases.push_back({canvas, begin, list.targets.size()});
        list.throughCameras =
            list.throughCameras || canvas->renderMode() != RenderMode::ScreenSpaceOverlay;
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

// The top-most target of the canvases drawn through `camera` (nullptr: the overlays).
SceneObject* HitThrough(const HitList& list, const Camera* camera, Vector2 screen) {
    for (std::size_t at = list.canvases.size(); at-- > 0;) {
        const CanvasTargets& canvas = list.canvases[at];
        if (canvas.canvas->drawingCamera() != camera)
            continue;
        const Vector2 point = canvas.canvas->ScreenToCanvas(screen);
        // The last target in drawing order is on top.
        for (std::size_t i = canvas.end; i-- > canvas.begin;) {
            const Target& target = list.targets[i];
            if (target.object && Holds(target, point) &&
                InsideMasks(list.targets, target.clip, point))
                return target.object;
        }
    }
    return nullptr;
}

bool InViewport(const Camera& camera, Vector2 screen) {
    const Vector4 view = camera.pixelRect();
    return Contains({view.x, view.y, view.z, view.w}, screen);
}

}  // namespace

SceneObject* HitTest(Vector2 screen) {
    // Nothing here calls out, so neither the registry nor the list can change under it.
    const HitList& list = CurrentHitList();
    if (SceneObject* hit = HitThrough(list, nullptr, screen))
        return hit;
    if (!list.throughCameras)
        return nullptr;
    // Then what each camera drew, the last drawn first.
    const std::vector<Camera*> cameras = Camera::allInDrawingOrder();
    for (auto camera = cameras.rbegin(); camera != cameras.rend(); ++camera)
        if (InViewport(**camera, screen))
            if (SceneObject* hit = HitThrough(list, *camera, screen))
                return hit;
    return nullptr;
}

}  // namespace engine::ui
