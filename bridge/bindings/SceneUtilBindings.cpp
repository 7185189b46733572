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
        .StaticReadOnly("main", &Camera::main)
        .Property("orthographic", &Camera::orthographic, &Camera::SetOrthographic)
        .Property("fieldOfView", &Camera::fieldOfView, &Camera::SetFieldOfView)
        .Property("orthographicSize", &Camera::orthographicSize, &Camera::SetOrthographicSize)
        .Property("nearClipPlane", &Camera::nearClipPlane, &Camera::SetNearClipPlane)
        .Property("farClipPlane", &Camera::farClipPlane, &Camera::SetFarClipPlane)
        .Property(
            "cullingMask",
            [](const Camera& self) { return static_cast<double>(self.cullingMask()); },
            // -1 (every bit) and masks up to 2^32 - 1 alike; the low 32 bits count.
            [](Camera& self, std::int64_t mask) {
                self.SetCullingMask(static_cast<std::uint32_t>(mask));
            })
        .Method("DrawsLayer", &Camera::DrawsLayer)
        .Method("WorldToScreenPoint", &Camera::WorldToScreenPoint)
        .Method("ScreenToWorldPoint", &Camera::ScreenToWorldPoint);

    script::LibraryBuilder(state, "CameraExt")
        .Function("SetLayerCullingMask", &CameraExt::SetLayerCullingMask)
        .Function("SetFieldOfView", &CameraExt::SetFieldOfView);
}

void BindUiUtil(script::LuaState& state) {
    using Util = TesselUIUtil;
    script::LibraryBuilder(state, "TesselUIUtil")
        .Function("WorldToFacetPosition", &Util::WorldToFacetPosition)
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
        .Function(
            "Destroy", [](engine::Object* object) { Util::Destroy(object, 0.f); }, &Util::Destroy)
        .Params({"pObject", "delay"})
        .Function("ChangeImage", [](Component* image) { Util::ChangeImage(image); })
        .Params({"image"})
        .Function("EventTrggerScale", &Util::EventTrggerScale)
        .Params({"pGo", "scale"});
}

void BindUnavailable(script::LuaState& state) {
    script::ClassBuilder<RaycastHit>(state, "Engine.RaycastHit")
        .Constructor<>()
        .Field("point", &RaycastHit::point)
        .Field("normal", &RaycastHit::normal)
        .Field("distance", &RaycastHit::distance);
    script::LibraryBuilder(state, "TesselCameraUtil")
        .Function("get", &TesselCameraUtil::get)
        .Property(
            "RaycastHit", [] { return TesselCameraUtil::RaycastHit_; },
            [](const RaycastHit& hit) { TesselCameraUtil::RaycastHit_ = hit; });
    script::LibraryBuilder(state, "TesselAstartPathUtil")
        .Function("FindPath", &TesselAstartPathUtil::FindPath);
}

void BindContainer(script::LuaState& state) {
    script::ClassBuilder<SceneObjectIndex>(state, "Tessel.SceneObjectIndex")
        .Factory([](const std::string& name, SceneObject* go) {
            return std::make_shared<SceneObjectIndex>(name, go);
        })
        .Field("name", &SceneObjectIndex::name)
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
        .Method("Get", &Container::Get)
        .Method("Add", &Container::Add)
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
