#include "bridge/CSTimer.h"

#include <algorithm>

#include "core/TesselDebug.h"
#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"

namespace Tessel {

namespace {

constexpr std::size_t kInitialCapacity = 32;

template <class TaskType>
std::shared_ptr<TaskType> FindByName(const std::vector<std::shared_ptr<TaskType>>& tasks,
                                     std::string_view name) {
    for (const auto& task : tasks)
        if (task->taskName == name)
            return task;
    return nullptr;
}

template <class TaskType>
void RemoveCollected(std::vector<std::shared_ptr<TaskType>>& tasks,
                     std::vector<std::shared_ptr<TaskType>>& collected) {
    for (const auto& task : collected) {
        // A task re-armed after it was collected stays.
        if (task->isValid)
            continue;
        task->Dispose();
        std::erase(tasks, task);
    }
    collected.clear();
}

}  // namespace

CSTimer::CSTimer() {
    cdTasks_.reserve(kInitialCapacity);
    timerTasks_.reserve(kInitialCapacity);
}

CSTimer* CSTimer::Instance() {
    // No new component while the application quits, even if none saw the quit callback.
    if (CSTimer* stored = instance_.get(); stored || isQuit_ || engine::Application::isQuitting())
        return stored;
    std::vector<CSTimer*> found = engine::Engine::FindObjectsOfType<CSTimer>();
    if (!found.empty()) {
        CSTimer* first = found.front();
        instance_ = engine::Weak<CSTimer>(first);
        if (found.size() > 1) {
            TesselDebug::LogWarning(
                std::string("There is more than one instance of Singleton of type \"") + kTypeName +
                "\". Keeping the first. Destroying the others.");
            for (std::size_t i = 1; i < found.size(); ++i)
                if (&found[i]->sceneObject() != &first->sceneObject())
                    engine::Engine::DestroyImmediate(&found[i]->sceneObject());
        }
        return first;
    }
    engine::SceneObject* object = engine::SceneObject::Create("CSTimer");
    CSTimer* created = object->AddComponent<CSTimer>();
    instance_ = engine::Weak<CSTimer>(created);
    engine::Engine::DontDestroyOnLoad(object);
    return created;
}

std::shared_ptr<CdTask> CSTimer::SetupCoolDown(std::string_view taskName, float totalTime,
                                               const OnCdUpdate& onUpdate,
                                               const OnCdFinish& onFinished, float updateFrequence,
                                               bool timeScale) {
    if (taskName.empty())
        return nullptr;
    if (totalTime <= 0.f) {
        if (onFinished)
            onFinished();
        return nullptr;
    }
    if (auto existing = GetCdTask(taskName)) {
        existing->Reset(totalTime, onUpdate, onFinished, updateFrequence, timeScale);
        return existing;
    }
    auto task = std::make_shared<CdTask>(std::string(taskName), totalTime, onUpdate, onFinished,
                                         updateFrequence, timeScale);
    cdTasks_.push_back(task);
    return task;
}

std::shared_ptr<CdTask> CSTimer::GetCdTask(std::string_view taskName) const {
    return FindByName(cdTasks_, taskName);
}

bool CSTimer::PauseCd(std::string_view taskName) {
    auto task = GetCdTask(taskName);
    if (task)
        task->isPause = true;
    return task != nullptr;
}

bool CSTimer::ResumeCd(std::string_view taskName) {
    auto task = GetCdTask(taskName);
    if (task)
        task->isPause = false;
    return task != nullptr;
}

void CSTimer::CancelCd(std::string_view taskName) {
    if (auto task = GetCdTask(taskName))
        task->Cancel();
}

float CSTimer::GetRemainTime(std::string_view taskName) const {
    auto task = GetCdTask(taskName);
    return task ? task->remainTime : 0.f;
}

void CSTimer::AddCdUpdateHandler(std::string_view taskName, const OnCdUpdate& handler) {
    if (auto task = GetCdTask(taskName))
        task->onUpdate.Add(handler);
}

void CSTimer::RemoveCdUpdateHandler(std::string_view taskName, const OnCdUpdate& handler) {
    if (auto task = GetCdTask(taskName))
        task->onUpdate.Remove(handler);
}

void CSTimer::AddCdFinishHandler(std::string_view taskName, const OnCdFinish& handler) {
    if (auto task = GetCdTask(taskName))
        task->onFinished.Add(handler);
}

void CSTimer::RemoveCdFinishHandler(std::string_view taskName, const OnCdFinish& handler) {
    if (auto task = GetCdTask(taskName))
        task->onFinished.Remove(handler);
}

std::shared_ptr<TimerTask> CSTimer::SetupTimer(std::string_view taskName,
                                               const OnTimerUpdate& onUpdate, float updateFrequence,
                                               bool timeScale) {
    if (taskName.empty())
        return nullptr;
    if (auto existing = GetTimerTask(taskName)) {
        existing->Reset(onUpdate, updateFrequence, timeScale);
        return existing;
    }
    auto task =
        std::make_shared<TimerTask>(std::string(taskName), onUpdate, updateFrequence, timeScale);
    timerTasks_.push_back(task);
    return task;
}

std::shared_ptr<TimerTask> CSTimer::GetTimerTask(std::string_view taskName) const {
    return FindByName(timerTasks_, taskName);
}

bool CSTimer::PauseTimer(std::string_view taskName) {
    auto task = GetTimerTask(taskName);
    if (task)
        task->isPause = true;
    return task != nullptr;
}

bool CSTimer::ResumeTimer(std::string_view taskName) {
    auto task = GetTimerTask(taskName);
    if (task)
        task->isPause = false;
    return task != nullptr;
}

void CSTimer::CancelTimer(std::string_view taskName) {
    if (auto task = GetTimerTask(taskName))
        task->Cancel();
}

void CSTimer::AddTimerUpdateHandler(std::string_view taskName, const OnTimerUpdate& handler) {
    if (auto task = GetTimerTask(taskName))
        task->onUpdate.Add(handler);
}

void CSTimer::RemoveTimerUpdateHandler(std::string_view taskName, const OnTimerUpdate& handler) {
    if (auto task = GetTimerTask(taskName))
        task->onUpdate.Remove(handler);
}

void CSTimer::Dispose() {
    cdTasks_.clear();
    timerTasks_.clear();
    timerToRemove_.clear();
    coolDownToRemove_.clear();
    ++disposals_;
}

void CSTimer::Update() {
    RunPass(engine::Time::deltaTime(), engine::Time::unscaledDeltaTime());
}

void CSTimer::OnApplicationQuit() {
    isQuit_ = true;
}

void CSTimer::RunPass(float scaledDelta, float unscaledDelta) {
    // What an earlier pass collected before a handler's error ended it is collected
    // again if still due; left over, it could remove a task re-armed since.
    timerToRemove_.clear();
    coolDownToRemove_.clear();
    if (!PassTimers(scaledDelta, unscaledDelta))
        return;
    RemoveCollectedTimers();
    if (!PassCooldowns(scaledDelta, unscaledDelta))
        return;
    RemoveCollectedCooldowns();
}

bool CSTimer::PassTimers(float scaledDelta, float unscaledDelta) {
    const unsigned disposals = disposals_;
    const std::size_t count = timerTasks_.size();
    for (std::size_t i = 0; i < count; ++i) {
        TimerTask& task = *timerTasks_[i];
        if (!task.isValid) {
            timerToRemove_.push_back(timerTasks_[i]);
            continue;
        }
        if (task.isPause)
            continue;
        task.cumulativeTime += task.timeScale ? scaledDelta : unscaledDelta;
        if (task.cumulativeTime < task.updateFrequence)
            continue;
        task.cumulativeTime = 0.f;
        const std::shared_ptr<TimerTask> running = timerTasks_[i];
        running->DoUpdate();
        if (disposals_ != disposals)
            return false;
    }
    return true;
}

bool CSTimer::PassCooldowns(float scaledDelta, float unscaledDelta) {
    const unsigned disposals = disposals_;
    const std::size_t count = cdTasks_.size();
    for (std::size_t i = 0; i < count; ++i) {
        CdTask& task = *cdTasks_[i];
        if (!task.isValid) {
            coolDownToRemove_.push_back(cdTasks_[i]);
            continue;
        }
        if (task.isPause)
            continue;
        const float delta = task.timeScale ? scaledDelta : unscaledDelta;
        task.remainTime -= delta;
        if (task.remainTime <= 0.f) {
            task.remainTime = 0.f;
            task.isValid = false;
            const std::shared_ptr<CdTask> running = cdTasks_[i];
            running->DoUpdate();
            if (disposals_ != disposals)
                return false;
            running->DoFinish();
        } else {
            task.cumulativeTime += delta;
            if (task.cumulativeTime < task.updateFrequence)
                continue;
            task.cumulativeTime = 0.f;
            const std::shared_ptr<CdTask> running = cdTasks_[i];
            running->DoUpdate();
        }
        if (disposals_ != disposals)
            return false;
    }
    return true;
}

void CSTimer::RemoveCollectedTimers() {
    RemoveCollected(timerTasks_, timerToRemove_);
}

void CSTimer::RemoveCollectedCooldowns() {
    RemoveCollected(cdTasks_, coolDownToRemove_);
}

}  // namespace Tessel
