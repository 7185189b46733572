#pragma once
// Base of the per-process service components: the first instance the engine creates
// registers itself as T and its scene object survives scene loads. Main thread only.
//
// T derives from SingletonComponent<T> and names itself with
// `static constexpr const char* kTypeName = "Tessel.Something";`.
// A T that overrides Awake calls SingletonComponent<T>::Awake() first.

#include <stdexcept>
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Object.h"

namespace Tessel {

template <class T>
class SingletonComponent : public engine::Component {
  public:
    // The registered instance, or nullptr (also once the engine has destroyed it).
    static T* Instance() { return instance_.get(); }
    static bool Exists() { return Instance() != nullptr; }

  protected:
    // Registers this component. A second live instance fails here, so the deriving
    // class's own Awake work after the base call does not run; it stays unregistered.
    void Awake() override {
        T* registered = instance_.get();
        if (registered == nullptr) {
            T* self = dynamic_cast<T*>(this);
            if (self == nullptr)
                throw std::logic_error(std::string("SingletonComponent is not a ") + T::kTypeName);
            instance_ = engine::Weak<T>(self);
            engine::Engine::DontDestroyOnLoad(&sceneObject());
        } else if (registered != this) {
            throw std::logic_error(
                std::string("Cannot have two instances of a SingletonComponent : ") + T::kTypeName +
                ".");
        }
    }

    void OnDestroy() override {
        if (instance_.get() == this)
            instance_ = engine::Weak<T>();
    }

  private:
    static inline engine::Weak<T> instance_;
};

}  // namespace Tessel
