#pragma once
// A camera on a scene object: its node gives the position and rotation (looking along
// the node's forward axis, y up). It projects world points to screen pixels and back,
// perspective (vertical field of view) or orthographic (half the view's height), inside
// its viewport, a normalised part of the screen. Its culling mask has one bit per
// object layer (0-31) that it draws. Cameras draw in depth order (lower first, equal
// depths in creation order), each first clearing its viewport as its clear flags say.
// Main thread only.

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace engine {

class Camera : public Component {
  public:
    static constexpr const char* kTypeName = "Engine.Camera";
    std::string_view TypeName() const override { return kTypeName; }

    // A part of the screen, each value a fraction of the screen's size.
    struct Viewport {
        float x = 0.f, y = 0.f, width = 1.f, height = 1.f;
    };

    // What a camera does to its viewport before it draws.
    enum class ClearFlags { SolidColor = 0, Nothing = 1 };

    // The first enabled camera on an object active in hierarchy, in creation order.
    static Camera* main();
    // The enabled cameras on active objects, in drawing order.
    static std::vector<Camera*> allInDrawingOrder();

    bool orthographic() const { return orthographic_; }
    void SetOrthographic(bool orthographic) { orthographic_ = orthographic; }
    // Vertical, in degrees; kept inside (0, 180).
    float fieldOfView() const { return fieldOfView_; }
    void SetFieldOfView(float degrees);
    float orthographicSize() const { return orthographicSize_; }
    void SetOrthographicSize(float size) { orthographicSize_ = size; }
    float nearClipPlane() const { return near_; }
    void SetNearClipPlane(float distance) { near_ = distance; }
    float farClipPlane() const { return far_; }
    void SetFarClipPlane(float distance) { far_ = distance; }
    Viewport viewport() const { return viewport_; }
    void SetViewport(Viewport viewport) { viewport_ = viewport; }

    float depth() const { return depth_; }
    void SetDepth(float depth) { depth_ = depth; }
    ClearFlags clearFlags() const { return clearFlags_; }
    void SetClearFlags(ClearFlags flags) { clearFlags_ = flags; }
    // The clear colour as r, g, b, a from 0 to 1.
    Vector4 backgroundColor() const { return background_; }
    void SetBackgroundColor(Vector4 rgba) { background_ = rgba; }

    std::uint32_t cullingMask() const { return cullingMask_; }
    void SetCullingMask(std::uint32_t mask) { cullingMask_ = mask; }
    // Whether objects of `layer` are drawn by this camera (the layer's bit of the mask).
    bool DrawsLayer(int layer) const;

    // The viewport in screen pixels: origin (x, y) at its lower-left corner, and its size.
    Vector4 pixelRect() const;
    float aspect() const;

    // A world point to screen pixels (origin at the screen's lower-left corner); z is the
    // distance in front of the camera along its forward axis. A point on the camera's
    // plane gives infinite or undefined x and y under a perspective camera.
    Vector3 WorldToScreenPoint(Vector3 world) const;
    // A screen point with z the distance in front of the camera, back to world space.
    Vector3 ScreenToWorldPoint(Vector3 screen) const;

  protected:
    void OnEnable() override;
    void OnDestroy() override;

  private:
    // Half the view's extent at distance `depth`, in world units (x, y).
    Vector2 HalfExtent(float depth) const;

    bool orthographic_ = false;
    float fieldOfView_ = 60.f;
    float orthographicSize_ = 5.f;
    float near_ = 0.3f;
    float far_ = 1000.f;
    Viewport viewport_;
    float depth_ = 0.f;
    ClearFlags clearFlags_ = ClearFlags::SolidColor;
    Vector4 background_{0.f, 0.f, 0.f, 1.f};
    std::uint32_t cullingMask_ = 0xFFFFFFFFu;
    int creationOrder_ = 0;
};

}  // namespace engine
