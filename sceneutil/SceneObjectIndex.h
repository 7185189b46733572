#pragma once
// One named entry of a SceneObjectContainer.

#include <string>

#include "platform/engine/Object.h"
#include "platform/engine/SceneObject.h"

namespace Tessel {

struct SceneObjectIndex {
    SceneObjectIndex() = default;
    SceneObjectIndex(std::string pName, engine::SceneObject* go)
        : name(std::move(pName)), sceneObject(go) {}

    // Compared exactly (case-sensitive).
    std::string name;
    // Stored by Add, or authored.
    engine::Weak<engine::SceneObject> sceneObject;
    // Authored only; what Get returns.
    engine::Weak<engine::Object> obj;
};

}  // namespace Tessel
