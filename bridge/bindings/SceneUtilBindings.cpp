// The scene-graph and UI utilities: TesselUIUtil, CameraExt, TesselCameraUtil,
// TesselAstartPathUtil, the container with its entries, and the engine's camera.

#include <memory>
#include <optional>
#include <string>

#include "bridge/bindings/Registrations.h"
#include "bridge/bindings/SharedObjects.h"
#include "platform/engine/Camera.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Node.h"
#include "platform/engine/SceneObject.h"
#include "platform/script/Binding.h"
#include "platform/script/ValueTypes.h"
#include "platform/ui/RectTransform.h"
#include "sceneutil/CameraExt.h"
#include "sceneutil/SceneObjectContainer.h"
#include "sceneutil/TesselCameraUtil.h"
#include "sceneutil/TesselUIUtil.h"

namespace Tessel::bindings {

namespace {

using engine::Camera;
using engine::Component;
using engine::Node;
using engine::SceneObject;
using engine::Vector3;
using script::LuaTable;
using Name = std::optional<std::string>;

void BindCamera(script::LuaState& state) {
    engine::ComponentRegistry::Register<Camera>(Camera::kTypeName);
    script::ClassBuilder<Camera>(state, Camera::kTypeName)
        .Base<Component>()
        .StaticReadOnly<&Camera::main>("main")
        .Property<&Camera::orthographic, &Camera::SetOrthographic>("orthographic")
        .Property<&Camera::fieldOfView, &Camera::SetFieldOfView>("fieldOfView")
        .Property<&Camera::orthographicSize, &Camera::SetOrthographicSize>("orthographicSize")
        .Property<&Camera::nearClipPlane, &Camera::SetNearClipPlane>("nearClipPlane")
        .Property<&Camera::farClipPlane, &Camera::SetFarClipPlane>("farClipPlane")
        .Property(
            "cullingMask",
            [](const Camera& self) { return static_cast<double>(self.cullingMask()); },
            // -1 (every bit) and masks up to 2^32 - 1 alike; the low 32 bits count.
            [](Camera& self, std::int64_t mask) {
                self.SetCullingMask(static_cast<std::uint32_t>(mask));
            })
        .Method<&Camera::DrawsLayer>("DrawsLayer")
        .Params({"layer"})
        .Doc("Whether the camera draws that layer.")
        .Method<&Camera::WorldToScreenPoint>("WorldToScreenPoint")
        .Params({"position"})
        .Doc("The screen point of a world position.")
        .Method<&Camera::ScreenToWorldPoint>("ScreenToWorldPoint")
        .Params({"position"})
        .Doc("The world position of a screen point (z: distance from the camera).");

    script::LibraryBuilder(state, "CameraExt")
        .Function<&CameraExt::SetLayerCullingMask>("SetLayerCullingMask")
        .Params({"camera", "goLayer", "cullingMaskEnable"})
        .Doc("Turns drawing of one layer on or off for the camera.")
        .Function<&CameraExt::SetFieldOfView>("SetFieldOfView")
        .Params({"camera", "fieldOfView"})
        .Doc("Sets the camera's field of view in degrees.");
}

void DestroyAtFrameEnd(engine::Object* object) {
    TesselUIUtil::Destroy(object, 0.f);
}

void BindUiUtil(script::LuaState& state) {
    using Util = TesselUIUtil;
    script::LibraryBuilder(state, "TesselUIUtil")
        .Function<&Util::WorldToFacetPosition>("WorldToFacetPosition")
        .Params({"worldPosition", "camera", "parent"})
        .Function(
            "CreateUI",
            [](const std::string& name) {
                return Util::CreateUI(name, static_cast<Node*>(nullptr));
            },
            [](const std::string& name, Node* parent) { return Util::CreateUI(name, parent); },
            [](const std::string& name, SceneObject* parent) {
                return Util::CreateUI(name, parent);
            },
            [](const std::string& name, Component* parent) { return Util::CreateUI(name, parent); },
            [](const std::string& name, LuaTable luaClass) {
                return Util::CreateUI(name, std::move(luaClass));
            },
            [](const std::string& name, SceneObject* parent, LuaTable luaClass) {
                return Util::CreateUI(name, parent, std::move(luaClass));
            },
            [](const std::string& name, Component* parent, LuaTable luaClass) {
                return Util::CreateUI(name, parent, std::move(luaClass));
            })
        .Params({"pAbName", "pParent", "pLuaTable"})
        .Function(
            "SetLuaClassHandler",
            [](SceneObject* go, LuaTable luaClass) {
                Util::SetLuaClassHandler(go, std::move(luaClass));
            },
            [](Component* comp, LuaTable luaClass) {
                Util::SetLuaClassHandler(comp, std::move(luaClass));
            })
        .Params({"target", "table"})
        .Function(
            "ClearLuaClassHandler", [](SceneObject* go) { Util::ClearLuaClassHandler(go); },
            [](Component* comp) { Util::ClearLuaClassHandler(comp); })
        .Params({"target"})
        .Function(
            "GetComponent",
            [](SceneObject* go, const Name& type) {
                return Util::GetComponent(go, type.value_or(""));
            },
            [](Node* trs, const Name& type) { return Util::GetComponent(trs, type.value_or("")); })
        .Params({"pGo", "pType"})
        .Function(
            "FindComponent",
            [](SceneObject* go, const Name& type, const Name& name) {
                return Util::FindComponent(go, type.value_or(""), name.value_or(""));
            },
            [](Node* trs, const Name& type, const Name& name) {
                return Util::FindComponent(trs, type.value_or(""), name.value_or(""));
            })
        .Params({"pGo", "pPath", "pType"})
        .Function(
            "FindTransform",
            [](SceneObject* go, const Name& name) {
                return Util::FindTransform(go, name.value_or(""));
            },
            [](Node* trs, const Name& name) { return Util::FindTransform(trs, name.value_or("")); })
        .Params({"pGo", "pPath"})
        .Function(
            "FindSceneObject",
            [](SceneObject* go, const Name& name) {
                return Util::FindSceneObject(go, name.value_or(""));
            },
            [](Node* trs, const Name& name) {
                return Util::FindSceneObject(trs, name.value_or(""));
            })
        .Params({"pGo", "pPath"})
        .Function<&DestroyAtFrameEnd, &Util::Destroy>("Destroy")
        .Params({"pObject", "delay"})
        .Function("ChangeImage", [](Component* image) { Util::ChangeImage(image); })
        .Params({"image"})
        .Function<&Util::EventTrggerScale>("EventTrggerScale")
        .Params({"pGo", "scale"});
}

void BindUnavailable(script::LuaState& state) {
    script::ClassBuilder<RaycastHit>(state, "Engine.RaycastHit")
        .Constructor<>()
        .Field<&RaycastHit::point>("point")
        .Field<&RaycastHit::normal>("normal")
        .Field<&RaycastHit::distance>("distance");
    script::LibraryBuilder(state, "TesselCameraUtil")
        .Function<&TesselCameraUtil::get>("get")
        .Property(
            "RaycastHit", [] { return TesselCameraUtil::RaycastHit_; },
            [](const RaycastHit& hit) { TesselCameraUtil::RaycastHit_ = hit; });
    script::LibraryBuilder(state, "TesselAstartPathUtil")
        .Function<&TesselAstartPathUtil::FindPath>("FindPath")
        .Params({"start", "end", "handle", "table"})
        .Doc("Finds a path and calls handle (with table first) with its points.");
}

void BindContainer(script::LuaState& state) {
    script::ClassBuilder<SceneObjectIndex>(state, "Tessel.SceneObjectIndex")
        .Factory([](const std::string& name, SceneObject* go) {
            return std::make_shared<SceneObjectIndex>(name, go);
        })
        .Params({"name", "go"})
        .Doc("A name paired with a scene object.")
        .Field<&SceneObjectIndex::name>("name")
        .Property(
            "sceneObject", [](const SceneObjectIndex& self) { return self.sceneObject.get(); },
            [](SceneObjectIndex& self, SceneObject* go) { self.sceneObject = go; })
        .Property(
            "obj", [](const SceneObjectIndex& self) { return self.obj.get(); },
            [](SceneObjectIndex& self, engine::Object* object) { self.obj = object; });
    script::MakeShared<SceneObjectIndex>(state);

    using Container = SceneObjectContainer;
    engine::ComponentRegistry::Register<Container>(Container::kTypeName);
    script::ClassBuilder<Container>(state, Container::kTypeName)
        .Base<Component>()
        .Method<&Container::Get>("Get")
        .Params({"name"})
        .Doc("The object stored under name, or nil.")
        .Method<&Container::Add>("Add")
        .Params({"key", "go", "destoryOld"})
        .Doc("Stores an object under key; destoryOld destroys the one it replaces.")
        .Property(
            "objectArray", [](Container& self) { return self.objectArray(); },
            [](Container& self, Container::Entries entries) {
                self.SetObjectArray(std::move(entries));
            });
    // Also a global, the name scripts written for the container use.
    state.DoString("SceneObjectContainer = Tessel.SceneObjectContainer", "=bindings");
}

}  // namespace

void BindSceneUtil(script::LuaState& state) {
    BindCamera(state);
    BindUiUtil(state);
    BindUnavailable(state);
    BindContainer(state);
}

}  // namespace Tessel::bindings
