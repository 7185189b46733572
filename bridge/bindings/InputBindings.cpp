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
        .ReadOnlyField("fingerId", &Touch::fingerId)
        .ReadOnlyField("position", &Touch::position)
        .ReadOnlyField("phase", &Touch::phase);

    script::LibraryBuilder(state, "Engine.Input")
        .Function("GetKey", [](const std::string& name) { return Input::GetKey(name); })
        .Params({"name"})
        .Function("GetKeyDown", [](const std::string& name) { return Input::GetKeyDown(name); })
        .Params({"name"})
        .Function("GetKeyUp", [](const std::string& name) { return Input::GetKeyUp(name); })
        .Params({"name"})
        .Function("GetMouseButton", &Input::GetMouseButton)
        .Params({"button"})
        .Function("GetMouseButtonDown", &Input::GetMouseButtonDown)
        .Params({"button"})
        .Function("GetMouseButtonUp", &Input::GetMouseButtonUp)
        .Params({"button"})
        .Function("GetTouch", &Input::GetTouch)
        .Params({"index"})
        .ReadOnly("mousePosition", &Input::mousePosition)
        .ReadOnly("mouseScrollDelta", &Input::mouseScrollDelta)
        .ReadOnly("touchCount", &Input::touchCount)
        .ReadOnly("inputString", &Input::inputString);
}

}  // namespace Tessel::bindings
