/*
 * Numbers each new object and keeps its shared header readable, marked dead, for handles that
 * outlive the object.
 */
#include "platform/engine/Object.h"

#include <atomic>

namespace engine {
namespace {
std::atomic<int> nextInstanceId{1};
}

Object::Object(std::string name) : header_(std::make_shared<Header>()) {
    header_->instanceId = nextInstanceId.fetch_add(1, std::memory_order_relaxed);
    header_->name = std::move(name);
}

Object::~Object() {
    header_->alive = false;
}

}  // namespace engine
