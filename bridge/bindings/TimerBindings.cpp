// Tessel.CSTimer for scripts: named timers and cooldowns with script callbacks. The
// setup calls return whether a task was armed (the task records stay on the C++ side).

#include "bridge/CSTimer.h"
#include "bridge/bindings/Registrations.h"
#include "platform/script/Binding.h"
#include "platform/script/Delegates.h"

namespace Tessel::bindings {

void BindCSTimer(script::LuaState& state) {
    script::ClassBuilder<CSTimer>(state, CSTimer::kTypeName)
        .Base<engine::Component>()
        .StaticReadOnly<&CSTimer::Instance>("Instance")
        .Doc("The timer component of the game.")
        .Method("SetupCoolDown",
                [](CSTimer& self, const std::string& name, float totalTime, OnCdUpdate onUpdate,
                   OnCdFinish onFinished, float updateFrequence, bool timeScale) {
                    return self.SetupCoolDown(name, totalTime, onUpdate, onFinished,
                                              updateFrequence, timeScale) != nullptr;
                })
        .Params({"taskName",
                 "totalTime",
                 {"onUpdate", {"remainTime"}},
                 "onFinished",
                 "updateFrequence",
                 "timeScale"})
        .Doc(
            "Starts a countdown of totalTime seconds, calling onUpdate every updateFrequence "
            "seconds; false when it cannot start.")
        .Method("IsCdExist",
                [](CSTimer& self, const std::string& name) { return self.IsCdExist(name); })
        .Params({"taskName"})
        .Doc("Whether a countdown of that name runs.")
        .Method("PauseCd",
                [](CSTimer& self, const std::string& name) { return self.PauseCd(name); })
        .Params({"taskName"})
        .Doc("Pauses the countdown; false when there is none.")
        .Method("ResumeCd",
                [](CSTimer& self, const std::string& name) { return self.ResumeCd(name); })
        .Params({"taskName"})
        .Doc("Resumes a paused countdown; false when there is none.")
        .Method("CancelCd", [](CSTimer& self, const std::string& name) { self.CancelCd(name); })
        .Params({"taskName"})
        .Doc("Stops the countdown without calling its finish handler.")
        .Method("GetRemainTime",
                [](CSTimer& self, const std::string& name) { return self.GetRemainTime(name); })
        .Params({"taskName"})
        .Doc("Seconds left of the countdown (0 when there is none).")
        .Method("SetupTimer",
                [](CSTimer& self, const std::string& name, OnTimerUpdate onUpdate,
                   float updateFrequence, bool timeScale) {
                    return self.SetupTimer(name, onUpdate, updateFrequence, timeScale) != nullptr;
                })
        .Params({"taskName", "onUpdate", "updateFrequence", "timeScale"})
        .Doc("Starts a repeating timer calling onUpdate every updateFrequence seconds.")
        .Method("IsTimerExist",
                [](CSTimer& self, const std::string& name) { return self.IsTimerExist(name); })
        .Params({"taskName"})
        .Doc("Whether a timer of that name runs.")
        .Method("CancelTimer",
                [](CSTimer& self, const std::string& name) { self.CancelTimer(name); })
        .Params({"taskName"})
        .Doc("Stops the timer.");
}

}  // namespace Tessel::bindings
