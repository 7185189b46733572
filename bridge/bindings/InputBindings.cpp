// Keyboard, mouse and touch input for scripts: Engine.Input, Engine.Touch and
// Engine.TouchPhase. Key names are lower case ("space", "a", "left", "return").

#include <string>

#include "bridge/bindings/Registrations.h"
#include "platform/engine/Input.h"
#include "platform/script/Binding.h"

namespace Tessel::bindings {

void BindInput(script::LuaState& state) {
    using engine::Input;
    using engine::Touch;
    using engine::TouchPhase;

    script::EnumBuilder<TouchPhase>(state, "Engine.TouchPhase")
        .Value("Began", TouchPhase::Began)
        .Value("Moved", TouchPhase::Moved)
        .Value("Stationary", TouchPhase::Stationary)
        .Value("Ended", TouchPhase::Ended)
        .Value("Canceled", TouchPhase::Canceled);

    script::ClassBuilder<Touch>(state, "Engine.Touch")
        .ReadOnlyField<&Touch::fingerId>("fingerId")
        .ReadOnlyField<&Touch::position>("position")
        .ReadOnlyField<&Touch::phase>("phase");

    script::LibraryBuilder(state, "Engine.Input")
        .Function("GetKey", [](const std::string& name) { return Input::GetKey(name); })
        .Params({"name"})
        .Function("GetKeyDown", [](const std::string& name) { return Input::GetKeyDown(name); })
        .Params({"name"})
        .Function("GetKeyUp", [](const std::string& name) { return Input::GetKeyUp(name); })
        .Params({"name"})
        .Function<&Input::GetMouseButton>("GetMouseButton")
        .Params({"button"})
        .Function<&Input::GetMouseButtonDown>("GetMouseButtonDown")
        .Params({"button"})
        .Function<&Input::GetMouseButtonUp>("GetMouseButtonUp")
        .Params({"button"})
        .Function<&Input::GetTouch>("GetTouch")
        .Params({"index"})
        .ReadOnly<&Input::mousePosition>("mousePosition")
        .ReadOnly<&Input::mouseScrollDelta>("mouseScrollDelta")
        .ReadOnly<&Input::touchCount>("touchCount")
        .ReadOnly<&Input::inputString>("inputString");
}

}  // namespace Tessel::bindings
