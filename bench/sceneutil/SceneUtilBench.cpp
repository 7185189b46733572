// One engine frame with 10,000 line flights under way, against the same vector arithmetic
// on 10,000 plain nodes in a loop; and TesselUIUtil.FindComponent by a slash path against
// the engine's find of the node followed by a typed component lookup.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/RectTransform.h"
#include "sceneutil/TesselUIUtil.h"
#include "scriptui/ScriptedTrackLine.h"

namespace {

using engine::Node;
using engine::Quaternion;
using engine::SceneObject;
using engine::Vector3;

constexpr int kFlights = 10000;
constexpr float kFrame = 1.f / 60.f;
// Far enough and slow enough that no flight arrives while measured.
constexpr float kSpeed = 0.001f;

Vector3 TargetOf(int i) {
    return {static_cast<float>(i % 100), 1000.f, static_cast<float>(i / 100)};
}

void BM_FrameWithLineFlights(benchmark::State& state) {
    engine::Engine::Get().Reset();
    for (int i = 0; i < kFlights; ++i) {
        auto* flight = SceneObject::Create("coin")->AddComponent<Tessel::ScriptedTrackLine>();
        flight->speed = kSpeed;
        flight->Play(TargetOf(i));
    }
    for (auto _ : state)
        engine::Engine::Get().Tick(kFrame);
    state.SetItemsProcessed(state.iterations() * kFlights);
    engine::Engine::Get().Reset();
}
BENCHMARK(BM_FrameWithLineFlights)->Unit(benchmark::kMicrosecond);

// The baseline: one line step per node, written out, with no components or routines.
void BM_BaselineSameArithmeticOnPlainNodes(benchmark::State& state) {
    engine::Engine::Get().Reset();
    std::vector<Node*> nodes;
    std::vector<Vector3> targets;
    for (int i = 0; i < kFlights; ++i) {
        nodes.push_back(&SceneObject::Create("coin")->node());
        targets.push_back(TargetOf(i));
    }
    for (auto _ : state) {
        for (int i = 0; i < kFlights; ++i) {
            Node& node = *nodes[i];
            const Vector3 direction = targets[i] - node.position();
            if (direction.sqrMagnitude() > 0.f)
                node.SetRotation(Quaternion::LookRotation(direction, Vector3::Up()));
            const float distance = Vector3::Distance(node.position(), targets[i]);
            const float step = kSpeed * kFrame;
            node.SetPosition(node.position() + node.forward() * std::min(step, distance));
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFlights);
    engine::Engine::Get().Reset();
}
BENCHMARK(BM_BaselineSameArithmeticOnPlainNodes)->Unit(benchmark::kMicrosecond);

// A panel with 8 children per level, three levels deep; the looked-up node sits at the end.
SceneObject* MakePanel() {
    SceneObject* root = SceneObject::Create("Panel");
    std::vector<SceneObject*> level{root};
    for (const char* prefix : {"Row", "Cell", "Label"}) {
        std::vector<SceneObject*> next;
        for (SceneObject* parent : level)
            for (int i = 0; i < 8; ++i)
                next.push_back(
                    SceneObject::Create(std::string(prefix) + std::to_string(i), &parent->node()));
        level = next;
    }
    for (SceneObject* leaf : level)
        leaf->AddComponent<engine::ui::RectTransform>();
    return root;
}

void BM_FindComponentByPath(benchmark::State& state) {
    engine::Engine::Get().Reset();
    SceneObject* panel = MakePanel();
    const std::string type = engine::ui::RectTransform::kTypeName;
    const std::string path = "Row7/Cell7/Label7";
    for (auto _ : state)
        benchmark::DoNotOptimize(Tessel::TesselUIUtil::FindComponent(panel, type, path));
    engine::Engine::Get().Reset();
}
BENCHMARK(BM_FindComponentByPath);

void BM_BaselineEngineFindAndTypedLookup(benchmark::State& state) {
    engine::Engine::Get().Reset();
    SceneObject* panel = MakePanel();
    const std::string path = "Row7/Cell7/Label7";
    for (auto _ : state) {
        Node* found = panel->node().Find(path);
        benchmark::DoNotOptimize(
            found ? found->sceneObject().GetComponent<engine::ui::RectTransform>() : nullptr);
    }
    engine::Engine::Get().Reset();
}
BENCHMARK(BM_BaselineEngineFindAndTypedLookup);

}  // namespace

BENCHMARK_MAIN();
