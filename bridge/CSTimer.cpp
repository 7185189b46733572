#include "bridge/CSTimer.h"

#include <algorithm>
#include <iterator>

#include "core/TesselDebug.h"
#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/engine/FrameProbe.h"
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

}  // namespace

// Adds a task at the end of a kind's two parallel lists.
template <class TaskType>
void CSTimer::Append(TaskList<TaskType>& tasks, std::vector<TaskState>& states,
                     std::shared_ptr<TaskType> task) {
    states.push_back(task->state());
    task->Attach(&states, states.size() - 1);
    tasks.push_back(std::move(task));
}

template <class TaskType>
void CSTimer::DetachAll(TaskList<TaskType>& tasks) {
    for (const auto& task : tasks)
        task->Detach();
}

template <class TaskType>
void CSTimer::RemoveCollected(TaskList<TaskType>& tasks, std::vector<TaskState>& states,
                              TaskList<TaskType>& collected) {
    for (const auto& task : collected) {
        // A task re-armed after it was collected stays.
        if (task->isValid())
            continue;
        task->Dispose();
        auto found = std::find(tasks.begin(), tasks.end(), task);
        if (found == tasks.end())
            continue;
        const auto at = static_cast<std::size_t>(found - tasks.begin());
        task->Detach();
        tasks.erase(found);
        states.erase(states.begin() + static_cast<std::ptrdiff_t>(at));
        for (std::size_t i = at; i < tasks.size(); ++i)
            tasks[i]->Attach(&states, i);
    }
    collected.clear();
}

CSTimer::CSTimer() {
    cdTasks_.reserve(kInitialCapacity);
    cdStates_.reserve(kInitialCapacity);
    timerTasks_.reserve(kInitialCapacity);
    timerStates_.reserve(kInitialCapacity);
}

CSTimer::~CSTimer() {
    // Tasks held elsewhere keep working on their own state.
    DetachAll(cdTasks_);
    DetachAll(timerTasks_);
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
    Append(cdTasks_, cdStates_, task);
    return task;
}

std::shared_ptr<CdTask> CSTimer::GetCdTask(std::string_view taskName) const {
    return FindByName(cdTasks_, taskName);
}

bool CSTimer::PauseCd(std::string_view taskName) {
    auto task = GetCdTask(taskName);
    if (task)
        task->SetPause(true);
    return task != nullptr;
}

bool CSTimer::ResumeCd(std::string_view taskName) {
    auto task = GetCdTask(taskName);
    if (task)
        task->SetPause(false);
    return task != nullptr;
}

void CSTimer::CancelCd(std::string_view taskName) {
    if (auto task = GetCdTask(taskName))
        task->Cancel();
}

float CSTimer::GetRemainTime(std::string_view taskName) const {
    auto task = GetCdTask(taskName);
    return task ? task->remainTime() : 0.f;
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
    Append(timerTasks_, timerStates_, task);
    return task;
}

std::shared_ptr<TimerTask> CSTimer::GetTimerTask(std::string_view taskName) const {
    return FindByName(timerTasks_, taskName);
}

bool CSTimer::PauseTimer(std::string_view taskName) {
    auto task = GetTimerTask(taskName);
    if (task)
        task->SetPause(true);
    return task != nullptr;
}

bool CSTimer::ResumeTimer(std::string_view taskName) {
    auto task = GetTimerTask(taskName);
    if (task)
        task->SetPause(false);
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
    // A pass in progress still runs a handler of one of these tasks: they are freed when
    // the pass ends.
    DetachAll(cdTasks_);
    DetachAll(timerTasks_);
    if (passDepth_ > 0) {
        std::move(cdTasks_.begin(), cdTasks_.end(), std::back_inserter(disposedInPass_.cooldowns));
        std::move(timerTasks_.begin(), timerTasks_.end(),
                  std::back_inserter(disposedInPass_.timers));
    }
    cdTasks_.clear();
    cdStates_.clear();
    timerTasks_.clear();
    timerStates_.clear();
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
    // The task whose handler runs is used through a plain reference; Dispose keeps the
    // tasks it drops until the outermost pass ends.
    ++passDepth_;
    struct EndPass {
        CSTimer& timer;
        ~EndPass() {
            if (--timer.passDepth_ == 0) {
                timer.disposedInPass_.timers.clear();
                timer.disposedInPass_.cooldowns.clear();
            }
        }
    } end{*this};
    if (!PassTimers(scaledDelta, unscaledDelta))
        return;
    RemoveCollectedTimers();
    if (!PassCooldowns(scaledDelta, unscaledDelta))
        return;
    RemoveCollectedCooldowns();
}

bool CSTimer::PassTimers(float scaledDelta, float unscaledDelta) {
    const unsigned disposals = disposals_;
    const float deltas[2] = {unscaledDelta, scaledDelta};  // indexed by timeScale
    const std::size_t count = timerStates_.size();
    TaskState* states = timerStates_.data();
    for (std::size_t i = 0; i < count; ++i) {
        TaskState& task = states[i];
        if (!task.isValid) {
            timerToRemove_.push_back(timerTasks_[i]);
            continue;
        }
        if (task.isPause)
            continue;
        task.cumulativeTime += deltas[task.timeScale];
        if (task.cumulativeTime < task.updateFrequence)
            continue;
        task.cumulativeTime = 0.f;
        {
            engine::ProbeSpan span(engine::ProbeKind::Timer, timerTasks_[i]->taskName.c_str());
            timerTasks_[i]->DoUpdate();
        }
        if (disposals_ != disposals)
            return false;
        states = timerStates_.data();  // a handler may add tasks and move the array
    }
    return true;
}

bool CSTimer::PassCooldowns(float scaledDelta, float unscaledDelta) {
    const unsigned disposals = disposals_;
    const float deltas[2] = {unscaledDelta, scaledDelta};  // indexed by timeScale
    const std::size_t count = cdStates_.size();
    TaskState* states = cdStates_.data();
    for (std::size_t i = 0; i < count; ++i) {
        TaskState& task = states[i];
        if (!task.isValid) {
            coolDownToRemove_.push_back(cdTasks_[i]);
            continue;
        }
        if (task.isPause)
            continue;
        const float delta = deltas[task.timeScale];
        task.remainTime -= delta;
        if (task.remainTime <= 0.f) {
            task.remainTime = 0.f;
            task.isValid = false;
            CdTask* finishing = cdTasks_[i].get();
            engine::ProbeSpan span(engine::ProbeKind::Timer, finishing->taskName.c_str());
            finishing->DoUpdate();
            if (disposals_ != disposals)
                return false;
            finishing->DoFinish();
        } else {
            task.cumulativeTime += delta;
            if (task.cumulativeTime < task.updateFrequence)
                continue;
            task.cumulativeTime = 0.f;
            engine::ProbeSpan span(engine::ProbeKind::Timer, cdTasks_[i]->taskName.c_str());
            cdTasks_[i]->DoUpdate();
        }
        if (disposals_ != disposals)
            return false;
        states = cdStates_.data();  // a handler may add tasks and move the array
    }
    return true;
}

void CSTimer::RemoveCollectedTimers() {
    RemoveCollected(timerTasks_, timerStates_, timerToRemove_);
}

void CSTimer::RemoveCollectedCooldowns() {
    RemoveCollected(cdTasks_, cdStates_, coolDownToRemove_);
}

}  // namespace Tessel
