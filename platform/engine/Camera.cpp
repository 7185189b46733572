#include "platform/engine/Camera.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Screen.h"

TESSEL_REGISTER_COMPONENT(engine::Camera, engine::Camera::kTypeName);

namespace engine {

namespace {

// Live cameras; main() picks among them.
std::vector<Camera*>& Cameras() {
    static std::vector<Camera*> cameras;
    return cameras;
}

int NextCreationOrder() {
    static int next = 0;
    return ++next;
}

}  // namespace

Camera* Camera::main() {
    Camera* found = nullptr;
    for (Camera* camera : Cameras())
        if (camera->isActiveAndEnabled() &&
            (!found || camera->creationOrder_ < found->creationOrder_))
            found = camera;
    return found;
}

std::vector<Camera*> Camera::allInDrawingOrder() {
    std::vector<Camera*> cameras;
    for (Camera* camera : Cameras())
        if (camera->isActiveAndEnabled())
            cameras.push_back(camera);
    std::sort(cameras.begin(), cameras.end(), [](const Camera* a, const Camera* b) {
        return a->depth_ != b->depth_ ? a->depth_ < b->depth_
                                      : a->creationOrder_ < b->creationOrder_;
    });
    return cameras;
}

void Camera::OnEnable() {
    if (creationOrder_ == 0) {
        creationOrder_ = NextCreationOrder();
        Cameras().push_back(this);
    }
}

void Camera::OnDestroy() {
    auto& cameras = Cameras();
    cameras.erase(std::remove(cameras.begin(), cameras.end(), this), cameras.end());
}

void Camera::SetFieldOfView(float degrees) {
    fieldOfView_ = std::clamp(degrees, 1e-5f, 179.99f);
}

bool Camera::DrawsLayer(int layer) const {
    const unsigned bit = static_cast<unsigned>(((layer % 32) + 32) % 32);
    return (cullingMask_ >> bit) & 1u;
}

Vector4 Camera::pixelRect() const {
    const Vector2 screen = ui::Screen::size();
    return {viewport_.x * screen.x, viewport_.y * screen.y, viewport_.width * screen.x,
            viewport_.height * screen.y};
}

float Camera::aspect() const {
    const Vector4 rect = pixelRect();
    return rect.w > 0.f ? rect.z / rect.w : 1.f;
}

Vector2 Camera::HalfExtent(float depth) const {
    const float halfHeight =
        orthographic_ ? orthographicSize_ : depth * std::tan(fieldOfView_ * 0.5f * math::kDegToRad);
    return {halfHeight * aspect(), halfHeight};
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const {
    const Vector3 view = node().rotation().Inverse() * (world - node().position());
    const Vector2 half = HalfExtent(view.z);
    const Vector4 rect = pixelRect();
    const float viewportX = 0.5f + 0.5f * view.x / half.x;
    const float viewportY = 0.5f + 0.5f * view.y / half.y;
    return {rect.x + viewportX * rect.z, rect.y + viewportY * rect.w, view.z};
}

Vector3 Camera::ScreenToWorldPoint(Vector3 screen) const {
    const Vector4 rect = pixelRect();
    const Vector2 half = HalfExtent(screen.z);
    const float viewportX = rect.z != 0.f ? (screen.x - rect.x) / rect.z : 0.5f;
    const float viewportY = rect.w != 0.f ? (screen.y - rect.y) / rect.w : 0.5f;
    const Vector3 view{(viewportX * 2.f - 1.f) * half.x, (viewportY * 2.f - 1.f) * half.y,
                       screen.z};
    return node().position() + node().rotation() * view;
}

}  // namespace engine
