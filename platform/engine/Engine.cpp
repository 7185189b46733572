#include "platform/engine/Engine.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/CallbackGuard.h"
#include "platform/engine/FrameProbe.h"
#include "platform/engine/Log.h"
#include "platform/engine/Prefs.h"
#include "platform/engine/RoutineScheduler.h"
#include "platform/engine/Time.h"

namespace engine {

Engine& Engine::Get() {
    static Engine* engine = new Engine();
    return *engine;
}

Engine::Engine() : scheduler_(std::make_unique<detail::RoutineScheduler>()) {}

// ---- the frame ----

void Engine::Tick(float unscaledDelta) {
    if (ticking_) {
        Log::Error("Engine::Tick was called during a frame; ignored");
        return;
    }
    ticking_ = true;
    float delta = std::isfinite(unscaledDelta) && unscaledDelta > 0.f ? unscaledDelta : 0.f;
    Time::unscaledDeltaTime_ = delta;
    Time::deltaTime_ = delta * Time::timeScale_;
    Time::time_ += Time::deltaTime_;
    Time::unscaledTime_ += delta;
    scheduler_->BeginFrame();

    RunFixedSteps();
    RunStarts();
    RunPhase<Component::kUpdate>();
    scheduler_->ResumeFrameWaits();
    RunPhase<Component::kLateUpdate>();
    if (renderHook_) {
        ProbeSpan span(ProbeKind::Render);
        try {
            renderHook_();
        } catch (const std::exception& error) {
            Log::Exception(error.what(), "in the render hook");
        }
    }
    scheduler_->ResumeEndOfFrameWaits();
    RunDeferredDestroys();
    ReleaseGraveyard();
    ++Time::frameCount_;
    ticking_ = false;
}

void Engine::RunFixedSteps() {
    // A tiny tolerance so that float deltas that add up to whole steps are not one short.
    const double step = Time::fixedDeltaTime_;
    fixedAccumulator_ += std::min(Time::deltaTime_, Time::maximumDeltaTime_);
    while (fixedAccumulator_ >= step * (1.0 - 1e-6)) {
        fixedAccumulator_ = std::max(0.0, fixedAccumulator_ - step);
        Time::inFixedStep_ = true;
        RunPhase<Component::kFixedUpdate>();
        scheduler_->ResumeFixedUpdateWaits();
        Time::inFixedStep_ = false;
    }
}

void Engine::RunStarts() {
    // Components added by a Start are started in the same pass.
    for (size_t i = 0; i < pendingStarts_.size(); ++i) {
        Component* component = pendingStarts_[i].get();
        if (!component)
            continue;
        component->startQueued_ = false;
        if (component->started_ || component->destroying_ || !component->isActiveAndEnabled())
            continue;  // queued again when it is next enabled
        component->started_ = true;
        detail::Guarded(*component, "Start", [&] { component->Start(); });
        if (component->alive() && component->isActiveAndEnabled())
            Track(component);
    }
    pendingStarts_.clear();
}

template <Component::Phase phase>
void Engine::RunPhase() {
    static constexpr const char* kNames[] = {"Update", "LateUpdate", "FixedUpdate"};
    constexpr size_t kPrefetchAhead = 8;
    auto& list = phaseLists_[phase];
    // Indexed: callbacks may append (entries are then called this pass) or remove
    // (entries become null and are compacted afterwards).
    for (size_t i = 0; i < list.size(); ++i) {
        // Components lie apart in memory; fetching a few ahead hides most of the misses.
        if (i + kPrefetchAhead < list.size())
            __builtin_prefetch(list[i + kPrefetchAhead]);
        Component* component = list[i];
        if (!component)
            continue;
        try {
            if constexpr (phase == Component::kUpdate)
                component->Update();
            else if constexpr (phase == Component::kLateUpdate)
                component->LateUpdate();
            else
                component->FixedUpdate();
        } catch (const std::exception& error) {
            detail::LogEscapedException(*component, kNames[phase], error.what());
        } catch (...) {
            detail::LogEscapedException(*component, kNames[phase], "unknown exception");
        }
        if (!component->UsesPhase(phase) && component->phaseSlot_[phase] >= 0) {
            list[static_cast<size_t>(component->phaseSlot_[phase])] = nullptr;
            component->phaseSlot_[phase] = -1;
            phaseHasHoles_[phase] = true;
        }
    }
    RemoveHoles(phase);
}

void Engine::RemoveHoles(Component::Phase phase) {
    if (!phaseHasHoles_[phase])
        return;
    auto& list = phaseLists_[phase];
    size_t kept = 0;
    for (Component* component : list) {
        if (!component)
            continue;
        component->phaseSlot_[phase] = static_cast<int>(kept);
        list[kept++] = component;
    }
    list.resize(kept);
    phaseHasHoles_[phase] = false;
}

// ---- component lifecycle ----

void Engine::Adopt(std::unique_ptr<SceneObject> object) {
    object->engineSlot_ = objects_.size();
    objects_.push_back(std::move(object));
}

void Engine::Awaken(Component* component) {
    if (component->awoken_)
        return;
    component->awoken_ = true;
    detail::Guarded(*component, "Awake", [&] { component->Awake(); });
}

void Engine::Enable(Component* component) {
    detail::Guarded(*component, "OnEnable", [&] { component->OnEnable(); });
    if (!component->alive() || component->destroying_ || !component->isActiveAndEnabled())
        return;
    if (component->started_)
        Track(component);
    else
        QueueStart(component);
}

void Engine::Disable(Component* component) {
    Untrack(component);
    detail::Guarded(*component, "OnDisable", [&] { component->OnDisable(); });
}

void Engine::QueueStart(Component* component) {
    if (component->startQueued_ || component->started_)
        return;
    component->startQueued_ = true;
    pendingStarts_.emplace_back(component);
}

void Engine::Track(Component* component) {
    for (int phase = 0; phase < Component::kPhaseCount; ++phase) {
        if (!component->UsesPhase(static_cast<Component::Phase>(phase)) ||
            component->phaseSlot_[phase] >= 0)
            continue;
        component->phaseSlot_[phase] = static_cast<int>(phaseLists_[phase].size());
        phaseLists_[phase].push_back(component);
    }
}

void Engine::Untrack(Component* component) {
    for (int phase = 0; phase < Component::kPhaseCount; ++phase) {
        int slot = component->phaseSlot_[phase];
        if (slot < 0)
            continue;
        phaseLists_[phase][static_cast<size_t>(slot)] = nullptr;
        component->phaseSlot_[phase] = -1;
        phaseHasHoles_[phase] = true;
    }
}

// ---- destruction ----

void Engine::Destroy(Object* object, float delay) {
    if (!IsAlive(object))
        return;
    Engine& engine = Get();
    if (delay > 0.f)
        engine.delayedDestroys_.push_back({Weak<Object>(object), Time::time_ + delay});
    else
        engine.destroyQueue_.emplace_back(object);
}

void Engine::DestroyImmediate(Object* object) {
    if (IsAlive(object))
        Get().DestroyNow(object);
}

void Engine::DestroyNow(Object* object) {
    if (auto* sceneObject = dynamic_cast<SceneObject*>(object)) {
        DestroyNow(sceneObject);
    } else if (auto* component = dynamic_cast<Component*>(object)) {
        DestroyNow(component);
    } else {
        object->MarkDestroyed();
        object->OnObjectDestroyed();
    }
}

namespace {
void CollectTree(SceneObject& object, std::vector<SceneObject*>& tree) {
    tree.push_back(&object);
    for (Node* child : object.node().children())
        CollectTree(child->sceneObject(), tree);
}
}  // namespace

void Engine::DestroyNow(SceneObject* object) {
    if (!object->alive() || object->destroying_)
        return;
    std::vector<SceneObject*> tree;
    CollectTree(*object, tree);
    for (SceneObject* member : tree)
        member->destroying_ = true;
    // Every enabled component is disabled before any is destroyed.
    for (SceneObject* member : tree)
        for (Component* component : member->ComponentSnapshot())
            if (!component->destroying_ && component->awoken_ && component->enabled_ &&
                member->activeInHierarchy_)
                Disable(component);
    for (SceneObject* member : tree)
        for (Component* component : member->ComponentSnapshot())
            Bury(component);
    object->node_.Detach();
    for (SceneObject* member : tree) {
        for (Component* component : member->ComponentSnapshot())
            Bury(component);  // any added by the callbacks above
        member->MarkDestroyed();
        graveyardObjects_.push_back(std::move(objects_[member->engineSlot_]));
    }
}

void Engine::DestroyNow(Component* component) {
    if (!component->alive() || component->destroying_)
        return;
    if (!component->sceneObject_) {  // never added to an object
        Bury(component);
        return;
    }
    SceneObject& owner = component->sceneObject();
    if (component->awoken_ && component->enabled_ && owner.activeInHierarchy_)
        Disable(component);
    Bury(component);
    auto& components = owner.components_;
    auto held = std::find_if(components.begin(), components.end(),
                             [&](const auto& c) { return c.get() == component; });
    if (held != components.end()) {
        graveyardComponents_.push_back(std::move(*held));
        components.erase(held);
    }
}

void Engine::Bury(Component* component) {
    if (component->destroying_)
        return;
    component->destroying_ = true;
    SceneRevision::Bump();
    Untrack(component);
    component->StopAllRoutines();
    if (component->awoken_)
        detail::Guarded(*component, "OnDestroy", [&] { component->OnDestroy(); });
    Untrack(component);  // in case OnDestroy enabled it again
    component->StopAllRoutines();
    component->MarkDestroyed();
    if (auto* placement = dynamic_cast<NodePlacement*>(component))
        component->node().ReleasePlacement(placement);
}

void Engine::RunDeferredDestroys() {
    std::erase_if(delayedDestroys_, [&](const DelayedDestroy& delayed) {
        if (!delayed.object)
            return true;
        if (Time::time_ < delayed.dueTime)
            return false;
        destroyQueue_.push_back(delayed.object);
        return true;
    });
    // OnDestroy callbacks may queue more destroys; they run in this pass too.
    while (!destroyQueue_.empty()) {
        std::vector<Weak<Object>> queue;
        queue.swap(destroyQueue_);
        for (const auto& object : queue)
            if (object)
                DestroyNow(object.get());
    }
}

void Engine::ReleaseGraveyard() {
    if (graveyardObjects_.empty() && graveyardComponents_.empty())
        return;
    graveyardComponents_.clear();
    graveyardObjects_.clear();
    size_t kept = 0;
    for (auto& object : objects_) {
        if (!object)
            continue;
        object->engineSlot_ = kept;
        objects_[kept++] = std::move(object);
    }
    objects_.resize(kept);
}

void Engine::DontDestroyOnLoad(SceneObject* object) {
    if (!IsAlive(object))
        return;
    object->node().root()->sceneObject().survivesSceneLoad_ = true;
}

void Engine::KeepForScript(SceneObject* object) {
    if (!IsAlive(object))
        return;
    DontDestroyOnLoad(object);
    object->node().root()->sceneObject().keptByScript_ = true;
}

// ---- scene-wide operations ----

std::vector<SceneObject*> Engine::Objects() const {
    std::vector<SceneObject*> live;
    live.reserve(objects_.size());
    for (const auto& object : objects_)
        if (object && object->alive())
            live.push_back(object.get());
    return live;
}

void Engine::LoadEmptyScene() {
    std::vector<Node*> roots = roots_;
    for (Node* root : roots)
        if (root->sceneObject().alive() && !root->sceneObject().survivesSceneLoad_)
            DestroyNow(&root->sceneObject());
}

void Engine::Quit() {
    if (quitRequested_)
        return;
    for (SceneObject* object : Objects())
        for (Component* component : object->ComponentSnapshot())
            if (component->alive() && component->awoken_ && !component->destroying_)
                detail::Guarded(*component, "OnApplicationQuit",
                                [&] { component->OnApplicationQuit(); });
    Prefs::Save();
    quitRequested_ = true;
}

std::vector<const Component*> Engine::WaitingRoutineOwners() const {
    return scheduler_->WaitingOwners();
}

void Engine::Reset() {
    // Callbacks may create objects while the scene is torn down; give them a few rounds.
    for (int round = 0; round < 8 && !roots_.empty(); ++round) {
        std::vector<Node*> roots = roots_;
        for (auto root = roots.rbegin(); root != roots.rend(); ++root)
            DestroyNow(&(*root)->sceneObject());
    }
    destroyQueue_.clear();
    delayedDestroys_.clear();
    pendingStarts_.clear();
    scheduler_->Clear();
    ReleaseGraveyard();
    renderHook_ = nullptr;
    fixedAccumulator_ = 0.0;
    quitRequested_ = false;
    Time::deltaTime_ = 0.f;
    Time::unscaledDeltaTime_ = 0.f;
    Time::fixedDeltaTime_ = 0.02f;
    Time::timeScale_ = 1.f;
    Time::maximumDeltaTime_ = 1.f;
    Time::time_ = 0.0;
    Time::unscaledTime_ = 0.0;
    Time::frameCount_ = 0;
    Time::inFixedStep_ = false;
}

}  // namespace engine
