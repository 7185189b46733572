#include "sceneutil/SceneObjectContainer.h"

#include <nlohmann/json.hpp>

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
    std::vector<SceneObjectContainer::AuthoredEntry> entries;
    std::string error;
    if (!SceneObjectContainer::ParseAuthoredEntries(value, entries, error)) {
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
    }
} const kRegistration;

}  // namespace

bool SceneObjectContainer::ParseAuthoredEntries(std::string_view json,
                                                std::vector<AuthoredEntry>& entries,
                                                std::string& error) {
    const auto parsed = nlohmann::json::parse(json, nullptr, false);
    if (!parsed.is_array()) {
        error = "objectArray must be a JSON array";
        return false;
    }
    std::vector<AuthoredEntry> read;
    for (const auto& item : parsed) {
        if (!item.is_object() || !item.contains("name") || !item["name"].is_string()) {
            error = "each objectArray entry needs a string \"name\"";
            return false;
        }
        AuthoredEntry entry{item["name"].get<std::string>(), {}, {}};
        for (auto [member, target] :
             {std::pair{"sceneObject", &entry.sceneObjectPath}, std::pair{"obj", &entry.objPath}}) {
            if (!item.contains(member))
                continue;
            if (!item[member].is_string()) {
                error = std::string("objectArray entry \"") + entry.name + "\": \"" + member +
                        "\" must be a path string";
                return false;
            }
            *target = item[member].get<std::string>();
        }
        read.push_back(std::move(entry));
    }
    entries = std::move(read);
    return true;
}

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
    for (const AuthoredEntry& authored : authored_) {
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

engine::Object* SceneObjectContainer::Get(const std::string& name) {
    for (const auto& entry : objectArray())
        if (entry && entry->name == name)
            return entry->obj.get();
    return nullptr;
}

void SceneObjectContainer::Add(const std::string& key, engine::SceneObject* go, bool destoryOld) {
    for (const auto& entry : objectArray()) {
        if (!entry || entry->name != key)
            continue;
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
