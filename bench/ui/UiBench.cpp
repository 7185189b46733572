// Costs of the UI layer, each beside a baseline from the same run (hit testing is in
// HitTestBench.cpp, part of this program).
// 1. One click relayed to 1,000 registered Lua handlers (the relay's dispatch, and the
//    whole EventSystem click around it), against 1,000 plain CS2LuaCallbackHandle calls
//    with the same function, tables and arguments (goal: at most 1.2x).
// 2. One frame of 10,000 running tweens of local positions, against the same
//    interpolation (time, loop, ease, lerp, write) in a plain loop (goal: at most 2x).

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/CS2LuaCallbackHandle.h"
#include "core/LuaManager.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/script/FileLoader.h"
#include "platform/tween/Tweens.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "scriptui/LuaPointerEventTrigger.h"
#include "scriptui/TesselEventTrggerUtil.h"

namespace {

constexpr int kHandlers = 1000;
constexpr int kTweens = 10000;
constexpr float kFrame = 1.f / 60.f;

class BenchLoader final : public script::FileLoader {
  public:
    std::optional<std::string> ReadFile(const std::string& name) override {
        if (name == Tessel::LuaManager::kEntryScript)
            return std::string("function GameStart() end");
        return sourceTree_.ReadFile(name);
    }

  private:
    script::SearchPathLoader sourceTree_{{TESSEL_SOURCE_DIR}};
};

// A started host with a button whose 1,000 click handlers share one function, each with
// a table of its own (so each pair is a registration).
struct ClickScene {
    ClickScene() {
        engine::Log::SetStderrEnabled(false);
        script::FileLoader::Install(std::make_shared<BenchLoader>());
        host = engine::SceneObject::Create("LuaManager")->AddComponent<Tessel::LuaManager>();
        engine::Engine::Get().Tick(0.f);
        host->lua()->DoString(
            "calls = 0; function OnClick(self, go, data) calls = calls + 1 end; owners = {}"
            "for i = 1, " +
                std::to_string(kHandlers) + " do owners[i] = {} end",
            "=bench");
        auto* canvas = engine::SceneObject::Create("Canvas");
        canvas->AddComponent<engine::ui::Canvas>();
        button = engine::SceneObject::Create("button", &canvas->node());
        button->AddComponent<engine::ui::RectTransform>();
        button->AddComponent<engine::ui::Image>();
        function = host->lua()->GetFunction("OnClick");
        script::LuaTable owners = host->lua()->GetTable("owners");
        for (int i = 1; i <= kHandlers; ++i)
            tables.push_back(owners.Get<script::LuaTable>(i));
    }
    ~ClickScene() {
        tables.clear();
        function = {};
        engine::Engine::Get().Reset();
        script::FileLoader::Install(nullptr);
        engine::Log::SetStderrEnabled(true);
    }
    void Register() {
        for (const auto& table : tables)
            Tessel::TesselEventTrggerUtil::AddListener(button, "onClick", function, table);
    }

    Tessel::LuaManager* host = nullptr;
    engine::SceneObject* button = nullptr;
    script::LuaFunction function;
    std::vector<script::LuaTable> tables;
};

void RelayDispatchOfOneClick(benchmark::State& run) {
    ClickScene scene;
    scene.Register();
    auto* relay = scene.button->GetComponent<Tessel::LuaPointerEventTrigger>();
    engine::ui::PointerEventData data;
    data.position = {640.f, 360.f};
    data.clickCount = 1;
    for (auto _ : run)
        relay->OnPointerClick(data);
    run.SetItemsProcessed(run.iterations() * kHandlers);
}
BENCHMARK(RelayDispatchOfOneClick);

void EventSystemClick(benchmark::State& run) {
    ClickScene scene;
    scene.Register();
    auto& events = engine::ui::EventSystem::current();
    for (auto _ : run)
        events.Click(scene.button);
    run.SetItemsProcessed(run.iterations() * kHandlers);
}
BENCHMARK(EventSystemClick);

void Baseline_PlainHandleCalls(benchmark::State& run) {
    ClickScene scene;
    std::vector<Tessel::CS2LuaCallbackHandle> handles(kHandlers);
    for (int i = 0; i < kHandlers; ++i)
        handles[i].SetLuaHandle(scene.function, scene.tables[i]);
    engine::ui::PointerEventData data;
    data.position = {640.f, 360.f};
    data.clickCount = 1;
    engine::SceneObject* object = scene.button;
    for (auto _ : run)
        for (const auto& handle : handles)
            handle.Call(object, data);
    for (auto& handle : handles)
        handle.Dispose();
    run.SetItemsProcessed(run.iterations() * kHandlers);
}
BENCHMARK(Baseline_PlainHandleCalls);

// ---- tweens ----

engine::Vector3 EndOf(int i) {
    return {static_cast<float>(i % 100), static_cast<float>(i / 100), 1.f};
}

void TweenFrame(benchmark::State& run) {
    engine::Engine::Get().Reset();
    std::vector<engine::SceneObject*> objects;
    for (int i = 0; i < kTweens; ++i) {
        objects.push_back(engine::SceneObject::Create("t"));
        engine::tween::DOLocalMove(objects.back()->node(), EndOf(i), 1.f + 0.0001f * i)
            ->SetEase(engine::tween::Ease::InOutQuad)
            .SetLoops(-1, engine::tween::LoopType::Yoyo);
    }
    auto& manager = engine::tween::TweenManager::Get();
    manager.Update(0.f, 0.f);  // the frame that made them
    for (auto _ : run)
        manager.Update(kFrame, kFrame);
    run.SetItemsProcessed(run.iterations() * kTweens);
    engine::Engine::Get().Reset();
}
BENCHMARK(TweenFrame);

// The same work per tween in a plain loop: time, loop and direction, ease, lerp, write.
void Baseline_PlainInterpolation(benchmark::State& run) {
    engine::Engine::Get().Reset();
    struct Plain {
        engine::Node* node;
        engine::Vector3 start, end;
        float duration, elapsed = 0.f;
    };
    std::vector<Plain> items;
    for (int i = 0; i < kTweens; ++i) {
        auto* object = engine::SceneObject::Create("t");
        items.push_back({&object->node(), {}, EndOf(i), 1.f + 0.0001f * i});
    }
    for (auto _ : run) {
        for (Plain& item : items) {
            item.elapsed += kFrame;
            const float loops = std::floor(item.elapsed / item.duration);
            float share = (item.elapsed - loops * item.duration) / item.duration;
            if (static_cast<long>(loops) % 2 == 1)
                share = 1.f - share;
            const float eased = engine::tween::Evaluate(engine::tween::Ease::InOutQuad, share);
            item.node->SetLocalPosition(
                engine::Vector3::LerpUnclamped(item.start, item.end, eased));
        }
    }
    run.SetItemsProcessed(run.iterations() * kTweens);
    engine::Engine::Get().Reset();
}
BENCHMARK(Baseline_PlainInterpolation);

// ---- hit testing ----

// A 100 x 100 grid of 12 x 7 elements under one canvas, each in a row object.

}  // namespace

BENCHMARK_MAIN();
