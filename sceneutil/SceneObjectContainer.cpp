#include "sceneutil/SceneObjectContainer.h"

#include "platform/assets/Prefab.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

namespace Tessel {

namespace {

bool ApplyContainerProperty(engine::Component& component, std::string_view key,
                            std::string_view value) {
    auto* container = dynamic_cast<SceneObjectContainer*>(&component);
    if (!container || key != "objectArray")
        return false;
    std::vector<ContainerEntry> entries;
    std::string error;
    if (!ParseContainerEntries(value, entries, error)) {
        engine::Log::Warning("SceneObjectContainer: " + error);
        return false;
    }
    container->SetAuthoredEntries(std::move(entries));
    return true;
}

struct Registration {
    Registration() {
        engine::ComponentRegistry::Register<SceneObjectContainer>(SceneObjectContainer::kTypeName);
        engine::PropertyAppliers::Register(SceneObjectContainer::kTypeName, ApplyContainerProperty);
        engine::ComponentCopiers::Register<SceneObjectContainer>(
            [](const SceneObjectContainer& source, SceneObjectContainer& copy,
               const engine::CopyMap& map) { copy.CopyEntriesFrom(source, map); });
    }
} const kRegistration;

}  // namespace

engine::SceneObject* SceneObjectContainer::ObjectAt(const std::string& path) {
    if (path.empty())
        return nullptr;
    if (path == ".")
        return &sceneObject();
    engine::Node* found = node().Find(path);
    if (!found)
        engine::Log::Warning("SceneObjectContainer: no object at '" + path + "' below " +
                             sceneObject().name());
    return found ? &found->sceneObject() : nullptr;
}

void SceneObjectContainer::Resolve() {
    if (resolved_)
        return;
    resolved_ = true;
    for (const ContainerEntry& authored : authored_) {
        auto entry =
            std::make_shared<SceneObjectIndex>(authored.name, ObjectAt(authored.sceneObjectPath));
        entry->obj = ObjectAt(authored.objPath);
        objectArray_.push_back(std::move(entry));
    }
    authored_.clear();
}

const SceneObjectContainer::Entries& SceneObjectContainer::objectArray() {
    Resolve();
    return objectArray_;
}

void SceneObjectContainer::SetObjectArray(Entries entries) {
    resolved_ = true;
    authored_.clear();
    objectArray_ = std::move(entries);
}

void SceneObjectContainer::CopyEntriesFrom(const SceneObjectContainer& source,
                                           const engine::CopyMap& map) {
    authored_ = source.authored_;
    resolved_ = source.resolved_;
    objectArray_.clear();
    for (const auto& entry : source.objectArray_) {
        if (!entry) {
            objectArray_.push_back(nullptr);
            continue;
        }
        auto copied =
            std::make_shared<SceneObjectIndex>(entry->name, map.Map(entry->sceneObject.get()));
        copied->obj = map.MapObject(entry->obj.get());
        objectArray_.push_back(std::move(copied));
    }
}

engine::Object* SceneObjectContainer::Get(const std::string& name) {
    for (const auto& entry : objectArray())
        if (entry && entry->name == name)
            return entry->obj.get();
    return nullptr;
}

void SceneObjectContainer::Add(const std::string& key, engine::SceneObject* go, bool destoryOld) {
    for (const auto& held : objectArray()) {
        if (!held || held->name != key)
            continue;
        // The old object's destroy hooks may change the array (even Add again): keep the
        // entry itself, not a reference into the array.
        const std::shared_ptr<SceneObjectIndex> entry = held;
        if (destoryOld && entry->sceneObject)
            engine::Engine::DestroyImmediate(entry->sceneObject.get());
        entry->sceneObject = go;
        return;
    }
    Entries longer(objectArray_.size() + 1);
    std::copy(objectArray_.begin(), objectArray_.end(), longer.begin());
    longer.back() = std::make_shared<SceneObjectIndex>(key, go);
    objectArray_ = std::move(longer);
}

}  // namespace Tessel
