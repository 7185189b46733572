#include "platform/engine/Component.h"

#include <mutex>
#include <new>
#include <typeinfo>
#include <vector>

#include "platform/engine/CallbackGuard.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/RoutineScheduler.h"
#include "platform/engine/SceneObject.h"

namespace engine {

Component::Component() = default;

Component::~Component() {
    if (!routines_)
        return;
    auto& scheduler = detail::RoutineScheduler::Get();
    while (!routines_->empty()) {
        auto state = routines_->back();
        routines_->pop_back();
        state->owner = nullptr;
        scheduler.Stop(*state);
    }
}

namespace {

// Components of up to kPooledLines cache lines come from blocks of such slots, so that the
// components a frame updates lie close together (at 100,000 components this halves the
// frame). Freed slots are reused by the next components; the blocks stay for the process.
// Under AddressSanitizer each component has its own allocation, so a use after free is
// still caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif
#else
constexpr bool kPooled = true;
#endif
constexpr std::size_t kLine = 64;
constexpr std::size_t kPooledLines = 4;
constexpr std::size_t kSlotsPerBlock = 1024;

struct SlotPool {
    struct FreeSlot {
        FreeSlot* next;
    };
    std::mutex mutex;  // components are made on the main thread, but nothing forbids others
    FreeSlot* free[kPooledLines + 1] = {};
    std::vector<void*> blocks;

    void* Take(std::size_t lines) {
        std::lock_guard lock(mutex);
        if (!free[lines]) {
            auto* block = static_cast<unsigned char*>(
                ::operator new (kSlotsPerBlock* lines* kLine, std::align_val_t{kLine}));
            blocks.push_back(block);
            for (std::size_t i = kSlotsPerBlock; i-- > 0;)
                Push(block + i * lines * kLine, lines);
        }
        FreeSlot* slot = free[lines];
        free[lines] = slot->next;
        return slot;
    }
    void Give(void* memory, std::size_t lines) {
        std::lock_guard lock(mutex);
        Push(memory, lines);
    }
    void Push(void* memory, std::size_t lines) {
        auto* slot = static_cast<FreeSlot*>(memory);
        slot->next = free[lines];
        free[lines] = slot;
    }
};

SlotPool& Pool() {
    static SlotPool* pool = new SlotPool();  // lives as long as the engine
    return *pool;
}

}  // namespace

void* Component::operator new(std::size_t size) {
    const std::size_t lines = (size + kLine - 1) / kLine;
    if (kPooled && lines <= kPooledLines)
        return Pool().Take(lines);
    return ::operator new (size, std::align_val_t{kLine});
}

void Component::operator delete(void* memory, std::size_t size) {
    const std::size_t lines = (size + kLine - 1) / kLine;
    if (kPooled && lines <= kPooledLines)
        Pool().Give(memory, lines);
    else
        ::operator delete (memory, std::align_val_t{kLine});
}

Component::RoutineList& Component::Routines() {
    if (!routines_)
        routines_ = std::make_unique<RoutineList>();
    return *routines_;
}

Node& Component::node() const {
    return sceneObject_->node();
}

void Component::Update() {
    usesPhaseMask_ &= ~(1u << kUpdate);
}

void Component::LateUpdate() {
    usesPhaseMask_ &= ~(1u << kLateUpdate);
}

void Component::FixedUpdate() {
    usesPhaseMask_ &= ~(1u << kFixedUpdate);
}

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled)
        return;
    enabled_ = enabled;
    SceneRevision::Bump();
    if (!sceneObject_ || destroying_ || !sceneObject_->activeInHierarchy() || !awoken_)
        return;
    if (enabled)
        Engine::Get().Enable(this);
    else
        Engine::Get().Disable(this);
}

bool Component::isActiveAndEnabled() const {
    return enabled_ && sceneObject_ && sceneObject_->activeInHierarchy() && alive();
}

RoutineHandle Component::StartRoutine(Routine routine) {
    if (!sceneObject_ || !sceneObject_->activeInHierarchy() || destroying_ || !alive()) {
        Log::Warning("Routine could not be started: the object '" +
                     (sceneObject_ ? sceneObject_->name() : name()) + "' is inactive");
        return {};
    }
    return detail::RoutineScheduler::Get().Start(*this, std::move(routine));
}

void Component::StopAllRoutines() {
    if (!routines_)
        return;
    auto routines = *routines_;
    for (const auto& state : routines)
        detail::RoutineScheduler::Get().Stop(*state);
}

std::string_view Component::TypeName() const {
    std::string_view registered = ComponentRegistry::NameOf(*this);
    return registered.empty() ? std::string_view(typeid(*this).name()) : registered;
}

namespace detail {

void LogEscapedException(const Component& component, std::string_view where,
                         std::string_view message) {
    std::string trace = "in ";
    trace.append(where).append(" of ").append(component.TypeName());
    if (component.sceneObject_)
        trace.append(" on '").append(component.sceneObject().name()).append("'");
    Log::Exception(message, trace);
}

}  // namespace detail
}  // namespace engine
