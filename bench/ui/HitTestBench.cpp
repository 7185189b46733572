// Hit testing a pointer over 1,000, 10,000 and 100,000 rect elements on one canvas (rows
// of cells, the point over one in the middle row, every cell a raycast target), against
// the same search over as many rectangles already in screen space in a plain loop: from
// the top-most (last) down to the first that holds the point. Goal: at most 3x the plain
// loop, and linear in the count.
// HitTestAfterAMove moves one cell before each test, so the hit list is built again from
// the scene every time: the cost of the first pointer event after the UI changed.

#include <benchmark/benchmark.h>

#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/HitTest.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"

namespace {

constexpr int kColumns = 100;
constexpr float kCellWidth = 12.f, kCellHeight = 7.f;

engine::Rect CellRect(int row, int column) {
    return {column * kCellWidth, row * kCellHeight, kCellWidth - 1.f, kCellHeight - 1.f};
}

// The point over a cell in the middle row.
engine::Vector2 Probe(int rects) {
    const int rows = rects / kColumns;
    const engine::Rect cell = CellRect(rows / 2, kColumns / 2);
    return {cell.x + 1.f, cell.y + 1.f};
}

// A canvas of `rects` cells in rows of kColumns.
engine::SceneObject* BuildCells(int rects) {
    engine::Engine::Get().Reset();
    auto* canvas = engine::SceneObject::Create("Canvas");
    canvas->AddComponent<engine::ui::Canvas>();
    engine::SceneObject* cell = nullptr;
    for (int row = 0; row < rects / kColumns; ++row) {
        auto* line = engine::SceneObject::Create("row", &canvas->node());
        for (int column = 0; column < kColumns; ++column) {
            cell = engine::SceneObject::Create("cell", &line->node());
            auto* rect = cell->AddComponent<engine::ui::RectTransform>();
            const engine::Rect at = CellRect(row, column);
            rect->SetAnchorMin({0.f, 0.f});
            rect->SetAnchorMax({0.f, 0.f});
            rect->SetPivot({0.f, 0.f});
            rect->SetAnchoredPosition({at.x, at.y});
            rect->SetSizeDelta({at.width, at.height});
            cell->AddComponent<engine::ui::Image>();
        }
    }
    return cell;
}

void HitTest(benchmark::State& run) {
    const int rects = static_cast<int>(run.range(0));
    engine::Log::SetStderrEnabled(false);
    BuildCells(rects);
    const engine::Vector2 point = Probe(rects);
    for (auto _ : run)
        benchmark::DoNotOptimize(engine::ui::HitTest(point));
    if (!engine::ui::HitTest(point))
        run.SkipWithError("nothing hit");
    run.SetItemsProcessed(run.iterations() * rects);
    engine::Engine::Get().Reset();
    engine::Log::SetStderrEnabled(true);
}
BENCHMARK(HitTest)->Arg(1000)->Arg(10000)->Arg(100000);

void HitTestAfterAMove(benchmark::State& run) {
    const int rects = static_cast<int>(run.range(0));
    engine::Log::SetStderrEnabled(false);
    engine::Node& last = BuildCells(rects)->node();
    const engine::Vector3 at = last.localPosition();
    const engine::Vector2 point = Probe(rects);
    int step = 0;
    for (auto _ : run) {
        last.SetLocalPosition({at.x, at.y + static_cast<float>(++step % 2), 0.f});
        benchmark::DoNotOptimize(engine::ui::HitTest(point));
    }
    run.SetItemsProcessed(run.iterations() * rects);
    engine::Engine::Get().Reset();
    engine::Log::SetStderrEnabled(true);
}
BENCHMARK(HitTestAfterAMove)->Arg(1000)->Arg(10000)->Arg(100000);

void Baseline_PlainRectLoop(benchmark::State& run) {
    const int rects = static_cast<int>(run.range(0));
    std::vector<engine::Rect> screen;
    for (int row = 0; row < rects / kColumns; ++row)
        for (int column = 0; column < kColumns; ++column)
            screen.push_back(CellRect(row, column));
    const engine::Vector2 point = Probe(rects);
    for (auto _ : run) {
        int hit = static_cast<int>(screen.size());
        while (hit-- > 0 && !engine::ui::Contains(screen[static_cast<std::size_t>(hit)], point)) {
        }
        benchmark::DoNotOptimize(hit);
    }
    run.SetItemsProcessed(run.iterations() * rects);
}
BENCHMARK(Baseline_PlainRectLoop)->Arg(1000)->Arg(10000)->Arg(100000);

}  // namespace
