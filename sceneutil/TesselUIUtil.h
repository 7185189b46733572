#pragma once
// UI functions for scripts: instances of bundles' main objects that hold a reference on
// their bundle while they live, script behaviour tables bound to objects, lookups of
// children and components by name or slash path, destroying, mapping a world point onto
// a screen-overlay canvas, and the additive scale step of touch effects. Every function
// answers a missing object with none or no action. Main thread only.

#include <string>

#include "platform/engine/Math.h"
#include "platform/script/LuaRef.h"

namespace engine {
class Camera;
class Component;
class Node;
class Object;
class SceneObject;
namespace ui {
class RectTransform;
}
}  // namespace engine

namespace Tessel {

class TesselUIUtil {
  public:
    // Scratch value of EventTrggerScale.
    static inline engine::Vector3 triggerScaleV3;

    // The bundle's main object instantiated (under `pParent` when given, keeping its local
    // placement), holding one reference on the bundle's entry through its
    // AssetCountComponent; none when the bundle does not load.
    static engine::SceneObject* CreateUI(const std::string& pAbName,
                                         engine::Node* pParent = nullptr);
    static engine::SceneObject* CreateUI(const std::string& pAbName, engine::Component* pParent);
    static engine::SceneObject* CreateUI(const std::string& pAbName, engine::SceneObject* pParent);
    // The same, then SetLuaClassHandler with the table.
    static engine::SceneObject* CreateUI(const std::string& pAbName, script::LuaTable pLuaClass);
    static engine::SceneObject* CreateUI(const std::string& pAbName, engine::SceneObject* pParent,
                                         script::LuaTable pLuaClass);
    static engine::SceneObject* CreateUI(const std::string& pAbName, engine::Component* pParent,
                                         script::LuaTable pLuaClass);

    // Binds the table to the object's ScriptedComponent, adding one when absent.
    static void SetLuaClassHandler(engine::SceneObject* pGo, script::LuaTable pLuaClass);
    static void SetLuaClassHandler(engine::Component* pComp, script::LuaTable pLuaClass);
    // Clears the object's ScriptedComponent, if it has one.
    static void ClearLuaClassHandler(engine::SceneObject* pGo);
    static void ClearLuaClassHandler(engine::Component* pComp);

    // The component whose registered type name is `type` (or derives from it).
    static engine::Component* GetComponent(engine::SceneObject* pGo, const std::string& type);
    static engine::Component* GetComponent(engine::Node* trs, const std::string& type);
    // GetComponent on the node found at `name` below the start (an empty name: the start).
    static engine::Component* FindComponent(engine::Node* trs, const std::string& type,
                                            const std::string& name);
    static engine::Component* FindComponent(engine::SceneObject* go, const std::string& type,
                                            const std::string& name);
    static engine::Node* FindTransform(engine::Node* trans, const std::string& name);
    static engine::Node* FindTransform(engine::SceneObject* go, const std::string& name);
    static engine::SceneObject* FindSceneObject(engine::Node* trans, const std::string& name);
    static engine::SceneObject* FindSceneObject(engine::SceneObject* go, const std::string& name);

    // After pDelay seconds of game time when positive, else at the end of the frame.
    static void Destroy(engine::Object* pObj, float pDelay);

    // The world point as a local point (x, y, 0) of the canvas rectangle, seen through the
    // camera; (0, 0, 0) when the point does not map onto the rectangle.
    static engine::Vector3 WorldToFacetPosition(engine::Vector3 pWorld,
                                                const engine::Camera* pCamera,
                                                const engine::ui::RectTransform* canvasRect);

    // Adds (pScale, pScale, pScale) to the object's local scale.
    static void EventTrggerScale(engine::SceneObject* go, float pScale);

    // Does nothing.
    static void ChangeImage(const engine::Component* image) { (void)image; }
};

}  // namespace Tessel
