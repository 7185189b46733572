// The engine's types that scripts use, in the table Engine.

#include <string>

#include "bridge/bindings/Registrations.h"
#include "platform/assets/Instantiate.h"
#include "platform/engine/Application.h"
#include "platform/engine/Component.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"
#include "platform/engine/Object.h"
#include "platform/engine/Prefs.h"
#include "platform/engine/Routine.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/script/Binding.h"
#include "platform/script/Delegates.h"

namespace Tessel::bindings {
namespace {

using engine::Component;
using engine::Node;
using engine::Object;
using engine::SceneObject;
using engine::Vector3;

// A node lives as long as its scene object, so a script's node handle is checked against
// the owner's alive flag: using it after the object was destroyed is a script error, not
// a read of freed memory.
void TieNodeLifetimeToOwner(script::LuaState& state) {
    using WeakOwner = engine::Weak<Object>;
    static_assert(sizeof(WeakOwner) <= script::detail::kWeakSlotSize);
    script::detail::ClassInfo* info = state.classes().Find(script::detail::TypeId<Node>());
    info->initWeak = [](unsigned char* slot, void* node) {
        new (slot) WeakOwner(&static_cast<Node*>(node)->sceneObject());
    };
    info->weakAlive = [](const unsigned char* slot) {
        return reinterpret_cast<const WeakOwner*>(slot)->get() != nullptr;
    };
    info->destroyWeak = [](unsigned char* slot) {
        reinterpret_cast<WeakOwner*>(slot)->~WeakOwner();
    };
    info->equals = [](const void* a, const void* b) { return a == b; };
    info->describe = [](const void* node) {
        return static_cast<const Node*>(node)->sceneObject().name();
    };
}

SceneObject* Instantiate(Object* original, Node* parent) {
    if (SceneObject* copy = engine::Instantiate(*original, parent))
        return copy;
    throw script::ScriptError("Instantiate needs a prefab, a scene object or a component");
}

void Destroy(Object* object, float delay) {
    if (object)
        engine::Engine::Destroy(object, delay);
}
void DestroyAtFrameEnd(Object* object) {
    Destroy(object, 0.f);
}

void SetParent(Node& node, Node* parent) {
    node.SetParent(parent);
}

void BindObjects(script::LuaState& state) {
    script::ClassBuilder<Object>(state, "Engine.Object")
        .Property(
            "name", [](Object& self) { return self.name(); },
            [](Object& self, const std::string& name) { self.SetName(name); })
        .Method<&Object::instanceId>("GetInstanceID");

    script::ClassBuilder<SceneObject>(state, "Engine.SceneObject")
        .Base<Object>()
        .Factory([] { return SceneObject::Create(); },
                 [](const std::string& name) { return SceneObject::Create(name); })
        .Property<&SceneObject::layer, &SceneObject::SetLayer>("layer")
        .ReadOnly<&SceneObject::activeSelf>("activeSelf")
        .ReadOnly<&SceneObject::activeInHierarchy>("activeInHierarchy")
        .Method<&SceneObject::SetActive>("SetActive")
        .Params({"value"})
        .ReadOnly("transform", [](SceneObject& self) -> Node& { return self.node(); })
        .Method("AddComponent",
                [](SceneObject& self, const script::TypeName& type) {
                    return self.AddComponent(type.name);
                })
        .Params({"type"})
        .Method("GetComponent",
                [](SceneObject& self, const script::TypeName& type) {
                    return self.GetComponent(type.name);
                })
        .Params({"type"})
        .Static<&DestroyAtFrameEnd, &Destroy>("Destroy")
        .Params({"object", "delay"})
        .Static("DestroyImmediate",
                [](Object* object) {
                    if (object)
                        engine::Engine::DestroyImmediate(object);
                })
        .Params({"object"})
        .Static("DontDestroyOnLoad",
                [](SceneObject* object) {
                    if (object)
                        engine::Engine::KeepForScript(object);
                })
        .Params({"object"})
        .Static(
            "Instantiate", [](Object& original) { return Instantiate(&original, nullptr); },
            [](Object& original, Node* parent) { return Instantiate(&original, parent); })
        .Params({"original", "parent"})
        .Static("Find", [](const std::string& name) { return SceneObject::Find(name); })
        .Params({"name"});

    script::ClassBuilder<Component>(state, "Engine.Component")
        .Base<Object>()
        .ReadOnly("sceneObject", [](Component& self) -> SceneObject& { return self.sceneObject(); })
        .ReadOnly("transform", [](Component& self) -> Node& { return self.node(); })
        .Property<&Component::enabled, &Component::SetEnabled>("enabled")
        .ReadOnly<&Component::isActiveAndEnabled>("isActiveAndEnabled")
        .Method("GetComponent",
                [](Component& self, const script::TypeName& type) {
                    return self.sceneObject().GetComponent(type.name);
                })
        .Params({"type"});
}

void BindNode(script::LuaState& state) {
    script::ClassBuilder<Node>(state, "Engine.Node")
        .ReadOnly("name", [](Node& self) { return self.sceneObject().name(); })
        .ReadOnly("sceneObject", [](Node& self) -> SceneObject& { return self.sceneObject(); })
        .Property<&Node::parent, &SetParent>("parent")
        .Method<&SetParent, &Node::SetParent>("SetParent")
        .Params({"parent", "worldPositionStays"})
        .Property<&Node::position, &Node::SetPosition>("position")
        .Property<&Node::localPosition, &Node::SetLocalPosition>("localPosition")
        .Property<&Node::rotation, &Node::SetRotation>("rotation")
        .Property<&Node::localRotation, &Node::SetLocalRotation>("localRotation")
        .Property<&Node::localScale, &Node::SetLocalScale>("localScale")
        .Property<&Node::eulerAngles, &Node::SetEulerAngles>("eulerAngles")
        .Property<&Node::localEulerAngles, &Node::SetLocalEulerAngles>("localEulerAngles")
        .ReadOnly<&Node::childCount>("childCount")
        .Method<&Node::GetChild>("GetChild")
        .Params({"index"})
        .Method("Find", [](Node& self, const std::string& path) { return self.Find(path); })
        .Params({"path"});
    TieNodeLifetimeToOwner(state);
}

void BindServices(script::LuaState& state) {
    using QuitHandler = engine::Application::QuitHandler;
    script::LibraryBuilder(state, "Engine.Application")
        .Function<&engine::Application::Quit>("Quit")
        .ReadOnly("dataPath", [] { return engine::Application::dataPath(); })
        .ReadOnly("persistentDataPath", [] { return engine::Application::persistentDataPath(); })
        .ReadOnly<&engine::Application::isQuitting>("isQuitting")
        .Function("AddQuitHandler",
                  [](QuitHandler handler) { engine::Application::AddQuitHandler(handler); })
        .Params({"handler"})
        .Function("RemoveQuitHandler",
                  [](QuitHandler handler) { engine::Application::RemoveQuitHandler(handler); })
        .Params({"handler"});

    script::LibraryBuilder(state, "Engine.Time")
        .ReadOnly<&engine::Time::deltaTime>("deltaTime")
        .ReadOnly<&engine::Time::unscaledDeltaTime>("unscaledDeltaTime")
        .ReadOnly<&engine::Time::fixedDeltaTime>("fixedDeltaTime")
        .ReadOnly<&engine::Time::time>("time")
        .ReadOnly<&engine::Time::unscaledTime>("unscaledTime")
        .ReadOnly<&engine::Time::realtimeSinceStartup>("realtimeSinceStartup")
        .ReadOnly<&engine::Time::frameCount>("frameCount")
        .Property<&engine::Time::timeScale, &engine::Time::SetTimeScale>("timeScale");

    using engine::Prefs;
    script::LibraryBuilder(state, "Engine.Prefs")
        .Function(
            "GetInt", [](const std::string& key) { return Prefs::GetInt(key); },
            [](const std::string& key, int fallback) { return Prefs::GetInt(key, fallback); })
        .Params({"key", "fallback"})
        .Function("SetInt", [](const std::string& key, int value) { Prefs::SetInt(key, value); })
        .Params({"key", "value"})
        .Function(
            "GetFloat", [](const std::string& key) { return Prefs::GetFloat(key); },
            [](const std::string& key, float fallback) { return Prefs::GetFloat(key, fallback); })
        .Params({"key", "fallback"})
        .Function("SetFloat",
                  [](const std::string& key, float value) { Prefs::SetFloat(key, value); })
        .Params({"key", "value"})
        .Function("HasKey", [](const std::string& key) { return Prefs::HasKey(key); })
        .Params({"key"})
        .Function("DeleteKey", [](const std::string& key) { Prefs::DeleteKey(key); })
        .Params({"key"})
        .Function<&Prefs::Save>("Save");

    script::ClassBuilder<engine::RoutineHandle>(state, "Engine.RoutineHandle")
        .ReadOnly<&engine::RoutineHandle::running>("running")
        .Method<&engine::RoutineHandle::Stop>("Stop");
}

}  // namespace

void BindEngineTypes(script::LuaState& state) {
    BindObjects(state);
    BindNode(state);
    BindServices(state);
}

}  // namespace Tessel::bindings
