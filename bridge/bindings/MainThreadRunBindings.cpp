// Tessel.MainThreadRun and its singleton base.

#include <any>

#include "bridge/bindings/Registrations.h"
#include "core/MainThreadRun.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/script/Binding.h"
#include "platform/script/Delegates.h"

namespace Tessel::bindings {

void BindMainThreadRun(script::LuaState& state) {
    engine::ComponentRegistry::Register<MainThreadRun>(MainThreadRun::kTypeName);

    using Base = SingletonComponent<MainThreadRun>;
    script::ClassBuilder<Base>(state, "Tessel.SingletonComponent_Tessel_MainThreadRun")
        .Base<engine::Component>()
        .StaticReadOnly<&Base::Instance>("Instance")
        .StaticReadOnly<&Base::Exists>("Exists");

    using Action = MainThreadRun::Action;
    script::ClassBuilder<MainThreadRun>(state, MainThreadRun::kTypeName)
        .Base<Base>()
        .Method(
            "RunOnMainThread",
            [](MainThreadRun& self, Action action) { self.RunOnMainThread(std::move(action)); },
            // A script callable with its argument: the argument is handed back unchanged.
            [](MainThreadRun& self, script::LuaFunction action, script::LuaValue para) {
                self.RunOnMainThread(
                    MainThreadRun::ActionWithPara(
                        [action](const std::any& value) {
                            action.Call(std::any_cast<const script::LuaValue&>(value));
                        },
                        "<lua function>"),
                    std::any(std::move(para)));
            })
        .Params({"callable", "para"})
        .Doc("Calls callable (with para when given) on the main thread, from any thread.")
        .Method<&MainThreadRun::WaitAndExecute>("WaitAndExecute")
        .Params({"delay", "callable"})
        .Doc("Calls callable after delay seconds.")
        .Method<&MainThreadRun::WaitOneFrame>("WaitOneFrame")
        .Params({"callable"})
        .Doc("Calls callable at the end of this frame.")
        .Method<&MainThreadRun::WaitFramesAndExecute>("WaitFramesAndExecute")
        .Params({"count", "callable"})
        .Doc("Calls callable at the end of the count-th frame from now.");
}

}  // namespace Tessel::bindings
