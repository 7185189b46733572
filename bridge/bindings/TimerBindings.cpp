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
        .Method("SetupCoolDown",
                [](CSTimer& self, const std::string& name, float totalTime, OnCdUpdate onUpdate,
                   OnCdFinish onFinished, float updateFrequence, bool timeScale) {
                    return self.SetupCoolDown(name, totalTime, onUpdate, onFinished,
                                              updateFrequence, timeScale) != nullptr;
                })
        .Params({"taskName", "totalTime", "onUpdate", "onFinished", "updateFrequence", "timeScale"})
        .Method("IsCdExist",
                [](CSTimer& self, const std::string& name) { return self.IsCdExist(name); })
        .Params({"taskName"})
        .Method("PauseCd",
                [](CSTimer& self, const std::string& name) { return self.PauseCd(name); })
        .Params({"taskName"})
        .Method("ResumeCd",
                [](CSTimer& self, const std::string& name) { return self.ResumeCd(name); })
        .Params({"taskName"})
        .Method("CancelCd", [](CSTimer& self, const std::string& name) { self.CancelCd(name); })
        .Params({"taskName"})
        .Method("GetRemainTime",
                [](CSTimer& self, const std::string& name) { return self.GetRemainTime(name); })
        .Params({"taskName"})
        .Method("SetupTimer",
                [](CSTimer& self, const std::string& name, OnTimerUpdate onUpdate,
                   float updateFrequence, bool timeScale) {
                    return self.SetupTimer(name, onUpdate, updateFrequence, timeScale) != nullptr;
                })
        .Params({"taskName", "onUpdate", "updateFrequence", "timeScale"})
        .Method("IsTimerExist",
                [](CSTimer& self, const std::string& name) { return self.IsTimerExist(name); })
        .Params({"taskName"})
        .Method("CancelTimer",
                [](CSTimer& self, const std::string& name) { self.CancelTimer(name); })
        .Params({"taskName"});
}

}  // namespace Tessel::bindings
