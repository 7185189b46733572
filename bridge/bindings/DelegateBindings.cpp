// The callback constructors scripts use to hand functions to the framework.

#include <string>

#include "bridge/bindings/Registrations.h"
#include "platform/script/Delegates.h"

namespace Tessel::bindings {

void BindDelegateTypes(script::LuaState& state) {
    script::RegisterDelegate<void()>(state, "Action");
    script::RegisterDelegate<void(int)>(state, "Action_int");
    script::RegisterDelegate<void(float)>(state, "Action_float");
    script::RegisterDelegate<void(bool)>(state, "Action_bool");
    script::RegisterDelegate<void(std::string)>(state, "Action_string");
    script::RegisterDelegate<bool()>(state, "Func_bool");
}

}  // namespace Tessel::bindings
