#include "platform/engine/Object.h"

#include <atomic>

namespace engine {
namespace {
std::atomic<int> nextInstanceId{1};
}

Object::Object(std::string name)
    : instanceId_(nextInstanceId.fetch_add(1, std::memory_order_relaxed)),
      name_(std::move(name)),
      aliveToken_(std::make_shared<bool>(true)) {}

Object::~Object() {
    *aliveToken_ = false;
}

}  // namespace engine
