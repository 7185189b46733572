#pragma once
// Base of every engine object: an instance id, a name and an alive flag that weak
// handles share, so a handle reads as empty once its object is destroyed.

#include <memory>
#include <string>

namespace engine {

class Object {
  public:
    explicit Object(std::string name = {});
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    int instanceId() const { return header_->instanceId; }
    const std::string& name() const { return header_->name; }
    void SetName(std::string name) { header_->name = std::move(name); }
    // False once the engine has destroyed the object (its memory may still be held briefly).
    bool alive() const { return header_->alive; }

    // Shared with weak handles; reads false once the object is destroyed.
    std::shared_ptr<const bool> aliveToken() const { return {header_, &header_->alive}; }

  protected:
    // Called when the engine destroys an object that the scene does not own (an asset):
    // it reads as dead from then on and its owner frees it. Release resources here.
    virtual void OnObjectDestroyed() {}

  private:
    friend class Engine;
    // Kept out of line so that objects stay small: the frame loop walks thousands of
    // components, and their own fields should share a cache line with the vtable pointer.
    struct Header {
        bool alive = true;
        int instanceId = 0;
        std::string name;
    };
    void MarkDestroyed() { header_->alive = false; }

    std::shared_ptr<Header> header_;
};

// A handle that reads as empty once its object is destroyed.
template <class T>
class Weak {
  public:
    Weak(T* object = nullptr)  // NOLINT: implicit by design, like a pointer
        : object_(object), alive_(object ? object->aliveToken() : nullptr) {}

    T* get() const { return alive_ && *alive_ ? object_ : nullptr; }
    explicit operator bool() const { return get() != nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    friend bool operator==(const Weak& a, const Weak& b) { return a.get() == b.get(); }

  private:
    T* object_;
    std::shared_ptr<const bool> alive_;
};

// True when `object` is non-null and not destroyed.
inline bool IsAlive(const Object* object) {
    return object && object->alive();
}

}  // namespace engine
