// The script UI helpers: TesselEventTrggerUtil (the UI event relays' entry), LuaCallTween
// and AnimatorExt.

#include <memory>
#include <optional>
#include <string>

#include "bridge/bindings/Registrations.h"
#include "bridge/bindings/SharedObjects.h"
#include "platform/anim/Animator.h"
#include "platform/engine/Component.h"
#include "platform/engine/SceneObject.h"
#include "platform/script/Binding.h"
#include "platform/script/Delegates.h"
#include "scriptui/AnimatorExt.h"
#include "scriptui/LuaCallTween.h"
#include "scriptui/TesselEventTrggerUtil.h"

namespace Tessel::bindings {

namespace {

using script::LuaFunction;
using script::LuaTable;

std::shared_ptr<engine::tween::Sequence> AsSequence(
    const std::shared_ptr<engine::tween::Tween>& tween) {
    if (!tween)
        return nullptr;
    auto sequence = std::dynamic_pointer_cast<engine::tween::Sequence>(tween);
    if (!sequence)
        throw script::ScriptError("the tween is not a sequence");
    return sequence;
}

}  // namespace

void BindScriptUi(script::LuaState& state) {
    using Util = TesselEventTrggerUtil;
    // Exactly four arguments: an object or a component, the name, a function, a table or nil.
    script::LibraryBuilder(state, "TesselEventTrggerUtil")
        .Function(
            "AddListener",
            [](engine::SceneObject* go, const std::string& name, LuaFunction f, LuaTable self) {
                Util::AddListener(go, name, std::move(f), std::move(self));
            },
            [](engine::Component* comp, const std::string& name, LuaFunction f, LuaTable self) {
                Util::AddListener(comp, name, std::move(f), std::move(self));
            })
        .Params({"pGo", "pEventName", "pHandle", "pSelf"})
        .Function(
            "RemoveListener",
            [](engine::SceneObject* go, const std::string& name, LuaFunction f, LuaTable self) {
                Util::RemoveListener(go, name, f, self);
            },
            [](engine::Component* comp, const std::string& name, LuaFunction f, LuaTable self) {
                Util::RemoveListener(comp, name, f, self);
            })
        .Params({"pGo", "pEventName", "pHandle", "pSelf"});

    using TweenPtr = std::shared_ptr<engine::tween::Tween>;
    using Action = LuaCallTween::Action;
    script::ClassBuilder<LuaCallTween>(state, "LuaCallTween")
        .Constructor<>()
        .Method<&LuaCallTween::DoBlendableRotateBy>("DoBlendableRotateBy")
        .Params({"t", "rotate", "time", "loop"})
        .Doc("Turns a node to rotate degrees about z over time seconds, endlessly when loop.")
        .Method<&LuaCallTween::TweenAddCallBack>("TweenAddCallBack")
        .Params({"tw", "callBack"})
        .Doc("Calls callBack when the tween completes.")
        .Method("SequenceAddCallBack",
                [](LuaCallTween& self, const TweenPtr& seq, Action callBack) {
                    self.SequenceAddCallBack(AsSequence(seq), std::move(callBack));
                })
        .Params({"seq", "callBack"})
        .Doc("Appends a call to the sequence.")
        .Method("SequenceInsertCallBack",
                [](LuaCallTween& self, const TweenPtr& seq, float time, Action callBack) {
                    self.SequenceInsertCallBack(AsSequence(seq), time, std::move(callBack));
                })
        .Params({"seq", "time", "callBack"})
        .Doc("Inserts a call into the sequence at time.");

    script::LibraryBuilder(state, "AnimatorExt")
        .Function("GetClipLength",
                  [](engine::Animator* animator, const std::optional<std::string>& clip) {
                      return AnimatorExt::GetClipLength(animator, clip.value_or(""));
                  })
        .Params({"animator", "clip"})
        .Doc("The length of the clip that replaces clip, or 0.");
}

}  // namespace Tessel::bindings
