// A small program on the engine layer: about three seconds of real time at ~30 frames
// per second, showing the frame loop, a routine, a CSTimer timer and cooldown, and work
// handed to the main thread from a worker through MainThreadRun.

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "bridge/CSTimer.h"
#include "core/MainThreadRun.h"
#include "core/TesselDebug.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kFrameTime = std::chrono::microseconds(33'333);
constexpr auto kRunTime = std::chrono::seconds(3);

std::string Stamp() {
    char text[48];
    std::snprintf(text, sizeof text, "[frame %d, %.2f s] ", engine::Time::frameCount(),
                  engine::Time::time());
    return text;
}

// Shows a routine: one step every 0.75 s of game time, then it ends.
class Greeter : public engine::Component {
  protected:
    void Start() override { StartRoutine(Greet()); }

  private:
    static engine::Routine Greet() {
        for (int step = 1; step <= 3; ++step) {
            TesselDebug::Log(Stamp() + "routine: step " + std::to_string(step));
            co_await engine::WaitForSeconds{0.75f};
        }
        TesselDebug::Log(Stamp() + "routine: done");
    }
};

void SetUpTimers() {
    Tessel::CSTimer* timer = Tessel::CSTimer::Instance();
    timer->SetupTimer("heartbeat",
                      Tessel::OnTimerUpdate([] { TesselDebug::Log(Stamp() + "timer: heartbeat"); }),
                      1.f, true);
    timer->SetupCoolDown(
        "countdown", 2.5f, Tessel::OnCdUpdate([](float remain) {
            char left[32];
            std::snprintf(left, sizeof left, "%.2f s left", remain);
            TesselDebug::Log(Stamp() + "cooldown: " + left);
        }),
        Tessel::OnCdFinish([] { TesselDebug::Log(Stamp() + "cooldown: finished"); }), 0.5f, false);
}

// Works off the main thread and hands its results over.
void Worker(Tessel::MainThreadRun* run) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    const auto workerId = std::hash<std::thread::id>{}(std::this_thread::get_id());
    run->RunOnMainThread(Tessel::MainThreadRun::Action(
        [workerId] {
            TesselDebug::Log(Stamp() + "main thread: result from worker " +
                             std::to_string(workerId % 10000));
        },
        "Demo.WorkerResult"));
    run->RunOnMainThread(
        [](const std::any& para) {
            TesselDebug::Log(Stamp() + "main thread: worker sent \"" +
                             std::any_cast<std::string>(para) + "\"");
        },
        std::string("42 records parsed"));
}

}  // namespace

int main() {
    engine::SceneObject* launcher = engine::SceneObject::Create("Launcher");
    auto* run = launcher->AddComponent<Tessel::MainThreadRun>();
    launcher->AddComponent<Greeter>();
    SetUpTimers();
    run->WaitFramesAndExecute(
        2, [] { TesselDebug::Log(Stamp() + "main thread: two frames have ended"); });
    std::thread worker(Worker, run);

    const auto start = Clock::now();
    auto last = start;
    auto next = start;
    while (Clock::now() - start < kRunTime) {
        const auto now = Clock::now();
        engine::Engine::Get().Tick(std::chrono::duration<float>(now - last).count());
        last = now;
        if (engine::Time::frameCount() % 30 == 0)
            TesselDebug::Log(Stamp() + "frame loop: " + std::to_string(engine::Time::frameCount()) +
                             " frames");
        next += kFrameTime;
        std::this_thread::sleep_until(next);
    }
    worker.join();
    engine::Engine::Get().Quit();
    TesselDebug::Log(Stamp() + "demo: quit after " + std::to_string(engine::Time::frameCount()) +
                     " frames");
    return 0;
}
