#include "core/MainThreadRun.h"

#include <exception>

#include "core/TesselDebug.h"
#include "platform/engine/FrameProbe.h"

namespace Tessel {

namespace {

// One line per failed work item: where, the error's kind in words, its message and the
// Lua traceback it carries.
void LogWorkFailure(const std::string& name, const std::exception& error) {
    TesselDebug::LogError("RunOnMainThread " + name + ": " + TesselDebug::Describe(error));
}

engine::Routine RunAfterSeconds(float delay, MainThreadRun::Action action) {
    co_await engine::WaitForSeconds{delay};
    if (action)
        action();
}

engine::Routine RunAtEndOfFrame(MainThreadRun::Action action) {
    co_await engine::WaitForEndOfFrame{};
    if (action)
        action();
}

engine::Routine RunAfterFrameEnds(int count, MainThreadRun::Action action) {
    for (int i = 0; i < count; ++i)
        co_await engine::WaitForEndOfFrame{};
    if (action)
        action();
}

}  // namespace

void MainThreadRun::Enqueue(Work<void()> work) {
    std::lock_guard lock(methodsLock_);
    methods_.push_back(std::move(work));
}

void MainThreadRun::Enqueue(Work<void(const std::any&)> work, std::any para) {
    std::lock_guard lock(methodsWithParaLock_);
    methodsWithPara_.emplace_back(std::move(work), std::move(para));
}

engine::RoutineHandle MainThreadRun::WaitAndExecute(float delay, Action action) {
    return StartRoutine(RunAfterSeconds(delay, std::move(action)));
}

engine::RoutineHandle MainThreadRun::WaitOneFrame(Action action) {
    return StartRoutine(RunAtEndOfFrame(std::move(action)));
}

engine::RoutineHandle MainThreadRun::WaitFramesAndExecute(int count, Action action) {
    return StartRoutine(RunAfterFrameEnds(count, std::move(action)));
}

void MainThreadRun::Update() {
    DrainPlain();
    DrainWithPara();
}

bool MainThreadRun::TakePlain(Work<void()>& action) {
    std::lock_guard lock(methodsLock_);
    if (methods_.empty())
        return false;
    action = std::move(methods_.front());
    methods_.pop_front();
    return true;
}

bool MainThreadRun::TakeWithPara(Work<void(const std::any&)>& action, std::any& para) {
    std::lock_guard lock(methodsWithParaLock_);
    if (methodsWithPara_.empty())
        return false;
    action = std::move(methodsWithPara_.front().first);
    para = std::move(methodsWithPara_.front().second);
    methodsWithPara_.pop_front();
    return true;
}

void MainThreadRun::DrainPlain() {
    Work<void()> action;
    while (TakePlain(action)) {
        if (!action)
            continue;
        engine::ProbeSpan span(engine::ProbeKind::MainThread);
        try {
            action();
        } catch (const std::exception& error) {
            LogWorkFailure(action.Name(), error);
        } catch (...) {
            TesselDebug::LogError("RunOnMainThread " + action.Name() + ": unknown error");
        }
        // Whatever the callable captured is released now, not when the next one arrives.
        action = {};
    }
}

void MainThreadRun::DrainWithPara() {
    Work<void(const std::any&)> action;
    std::any para;
    while (TakeWithPara(action, para)) {
        if (!action)
            continue;
        engine::ProbeSpan span(engine::ProbeKind::MainThread);
        try {
            action(para);
        } catch (const std::exception& error) {
            LogWorkFailure(action.Name(), error);
        } catch (...) {
            TesselDebug::LogError("RunOnMainThread " + action.Name() + ": unknown error");
        }
        action = {};
        para.reset();
    }
}

std::vector<std::string> MainThreadRun::PendingWork() {
    std::vector<std::string> names;
    {
        std::lock_guard lock(methodsLock_);
        for (const auto& work : methods_)
            names.push_back(work.Name());
    }
    std::lock_guard lock(methodsWithParaLock_);
    for (const auto& [work, para] : methodsWithPara_)
        names.push_back(work.Name());
    return names;
}

}  // namespace Tessel
