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
        .Doc("The object's name.")
        .Method<&Object::instanceId>("GetInstanceID")
        .Doc("A number unique to this object while the process runs.");

    script::ClassBuilder<SceneObject>(state, "Engine.SceneObject")
        .Base<Object>()
        .Factory([] { return SceneObject::Create(); },
                 [](const std::string& name) { return SceneObject::Create(name); })
        .Params({"name"})
        .Doc("Makes a scene object (named \"SceneObject\" unless a name is given).")
        .Property<&SceneObject::layer, &SceneObject::SetLayer>("layer")
        .Doc("The layer the object is drawn and hit-tested on.")
        .ReadOnly<&SceneObject::activeSelf>("activeSelf")
        .Doc("Whether the object itself is active, whatever its parents are.")
        .ReadOnly<&SceneObject::activeInHierarchy>("activeInHierarchy")
        .Doc("Whether the object and all its parents are active.")
        .Method<&SceneObject::SetActive>("SetActive")
        .Params({"value"})
        .Doc("Activates or deactivates the object (its components get enable or disable).")
        .ReadOnly("transform", [](SceneObject& self) -> Node& { return self.node(); })
        .Doc("The object's node: position, rotation, scale and children.")
        .Method("AddComponent",
                [](SceneObject& self, const script::TypeName& type) {
                    return self.AddComponent(type.name);
                })
        .Params({"type"})
        .Doc("Adds a component of the class (table or name, e.g. \"UI.Button\") and returns it.")
        .Method("GetComponent",
                [](SceneObject& self, const script::TypeName& type) {
                    return self.GetComponent(type.name);
                })
        .Params({"type"})
        .Doc("The object's first component of the class, or nil.")
        .Static<&DestroyAtFrameEnd, &Destroy>("Destroy")
        .Params({"object", "delay"})
        .Doc("Destroys an object at the end of the frame, or after delay seconds.")
        .Static("DestroyImmediate",
                [](Object* object) {
                    if (object)
                        engine::Engine::DestroyImmediate(object);
                })
        .Params({"object"})
        .Doc("Destroys an object at once.")
        .Static("DontDestroyOnLoad",
                [](SceneObject* object) {
                    if (object)
                        engine::Engine::KeepForScript(object);
                })
        .Params({"object"})
        .Doc("Keeps the object when the scene changes.")
        .Static(
            "Instantiate", [](Object& original) { return Instantiate(&original, nullptr); },
            [](Object& original, Node* parent) { return Instantiate(&original, parent); })
        .Params({"original", "parent"})
        .Doc("Copies a prefab, scene object or component's object, under parent when given.")
        .Static("Find", [](const std::string& name) { return SceneObject::Find(name); })
        .Params({"name"})
        .Doc("The active scene object of that name, or nil.");

    script::ClassBuilder<Component>(state, "Engine.Component")
        .Base<Object>()
        .ReadOnly("sceneObject", [](Component& self) -> SceneObject& { return self.sceneObject(); })
        .Doc("The scene object the component is on.")
        .ReadOnly("transform", [](Component& self) -> Node& { return self.node(); })
        .Doc("The node of the component's scene object.")
        .Property<&Component::enabled, &Component::SetEnabled>("enabled")
        .Doc("Whether the component is enabled (updates run only then).")
        .ReadOnly<&Component::isActiveAndEnabled>("isActiveAndEnabled")
        .Doc("Enabled and on an active object.")
        .Method("GetComponent",
                [](Component& self, const script::TypeName& type) {
                    return self.sceneObject().GetComponent(type.name);
                })
        .Params({"type"})
        .Doc("The first component of the class on the same object, or nil.");
}

void BindNode(script::LuaState& state) {
    script::ClassBuilder<Node>(state, "Engine.Node")
        .ReadOnly("name", [](Node& self) { return self.sceneObject().name(); })
        .Doc("The name of the node's scene object.")
        .ReadOnly("sceneObject", [](Node& self) -> SceneObject& { return self.sceneObject(); })
        .Doc("The scene object this node belongs to.")
        .Property<&Node::parent, &SetParent>("parent")
        .Doc("The parent node, or nil at the top.")
        .Method<&SetParent, &Node::SetParent>("SetParent")
        .Params({"parent", "worldPositionStays"})
        .Doc(
            "Moves the node under parent; worldPositionStays (default true) keeps its place on "
            "screen.")
        .Property<&Node::position, &Node::SetPosition>("position")
        .Doc("Position in the world.")
        .Property<&Node::localPosition, &Node::SetLocalPosition>("localPosition")
        .Doc("Position relative to the parent.")
        .Property<&Node::rotation, &Node::SetRotation>("rotation")
        .Doc("Rotation in the world.")
        .Property<&Node::localRotation, &Node::SetLocalRotation>("localRotation")
        .Doc("Rotation relative to the parent.")
        .Property<&Node::localScale, &Node::SetLocalScale>("localScale")
        .Doc("Scale relative to the parent.")
        .Property<&Node::eulerAngles, &Node::SetEulerAngles>("eulerAngles")
        .Doc("World rotation as angles in degrees.")
        .Property<&Node::localEulerAngles, &Node::SetLocalEulerAngles>("localEulerAngles")
        .Doc("Local rotation as angles in degrees.")
        .ReadOnly<&Node::childCount>("childCount")
        .Doc("The number of child nodes.")
        .Method<&Node::GetChild>("GetChild")
        .Params({"index"})
        .Doc("The child node at index (from 0).")
        .Method("Find", [](Node& self, const std::string& path) { return self.Find(path); })
        .Params({"path"})
        .Doc("The descendant at a slash path (\"panel/button\"), or nil.");
    TieNodeLifetimeToOwner(state);
}

void BindServices(script::LuaState& state) {
    using QuitHandler = engine::Application::QuitHandler;
    script::LibraryBuilder(state, "Engine.Application")
        .Function<&engine::Application::Quit>("Quit")
        .Doc("Ends the game after the current frame.")
        .ReadOnly("dataPath", [] { return engine::Application::dataPath(); })
        .Doc("The read-only directory of the game's packaged data.")
        .ReadOnly("persistentDataPath", [] { return engine::Application::persistentDataPath(); })
        .Doc("The writable directory for the game's own files.")
        .ReadOnly<&engine::Application::isQuitting>("isQuitting")
        .Doc("True once the game is quitting.")
        .Function("AddQuitHandler",
                  [](QuitHandler handler) { engine::Application::AddQuitHandler(handler); })
        .Params({"handler"})
        .Doc("Calls handler once before the host closes, however the game ends.")
        .Function("RemoveQuitHandler",
                  [](QuitHandler handler) { engine::Application::RemoveQuitHandler(handler); })
        .Params({"handler"})
        .Doc("Removes a handler added with AddQuitHandler.");

    script::LibraryBuilder(state, "Engine.Time")
        .ReadOnly<&engine::Time::deltaTime>("deltaTime")
        .Doc("Seconds since the last frame, scaled by timeScale.")
        .ReadOnly<&engine::Time::unscaledDeltaTime>("unscaledDeltaTime")
        .Doc("Seconds since the last frame, not scaled.")
        .ReadOnly<&engine::Time::fixedDeltaTime>("fixedDeltaTime")
        .Doc("Seconds per fixed step.")
        .ReadOnly<&engine::Time::time>("time")
        .Doc("Scaled seconds since the game started.")
        .ReadOnly<&engine::Time::unscaledTime>("unscaledTime")
        .Doc("Seconds since the game started, not scaled.")
        .ReadOnly<&engine::Time::realtimeSinceStartup>("realtimeSinceStartup")
        .Doc("Real seconds since start-up.")
        .ReadOnly<&engine::Time::frameCount>("frameCount")
        .Doc("The number of frames so far.")
        .Property<&engine::Time::timeScale, &engine::Time::SetTimeScale>("timeScale")
        .Doc("How fast game time runs (1 normal, 0 paused).");

    using engine::Prefs;
    script::LibraryBuilder(state, "Engine.Prefs")
        .Function(
            "GetInt", [](const std::string& key) { return Prefs::GetInt(key); },
            [](const std::string& key, int fallback) { return Prefs::GetInt(key, fallback); })
        .Params({"key", "fallback"})
        .Doc("The stored integer of key, or fallback (0) when none is stored.")
        .Function("SetInt", [](const std::string& key, int value) { Prefs::SetInt(key, value); })
        .Params({"key", "value"})
        .Doc("Stores an integer under key.")
        .Function(
            "GetFloat", [](const std::string& key) { return Prefs::GetFloat(key); },
            [](const std::string& key, float fallback) { return Prefs::GetFloat(key, fallback); })
        .Params({"key", "fallback"})
        .Doc("The stored number of key, or fallback (0) when none is stored.")
        .Function("SetFloat",
                  [](const std::string& key, float value) { Prefs::SetFloat(key, value); })
        .Params({"key", "value"})
        .Doc("Stores a number under key.")
        .Function("HasKey", [](const std::string& key) { return Prefs::HasKey(key); })
        .Params({"key"})
        .Doc("Whether a value is stored under key.")
        .Function("DeleteKey", [](const std::string& key) { Prefs::DeleteKey(key); })
        .Params({"key"})
        .Doc("Removes the value of key.")
        .Function<&Prefs::Save>("Save")
        .Doc("Writes the stored values to disk now.");

    script::ClassBuilder<engine::RoutineHandle>(state, "Engine.RoutineHandle")
        .ReadOnly<&engine::RoutineHandle::running>("running")
        .Doc("Whether the routine is still running.")
        .Method<&engine::RoutineHandle::Stop>("Stop")
        .Doc("Stops the routine.");
}

}  // namespace

void BindEngineTypes(script::LuaState& state) {
    BindObjects(state);
    BindNode(state);
    BindServices(state);
}

}  // namespace Tessel::bindings
