#pragma once
// Callables with identity. Handler lists and "remove this callback" need to find
// a callback again, so two callbacks compare equal when they were made from the
// same function, or the same object and member, or are copies of one another.
// Other layers (the script runtime) add their own kinds by deriving a Target.

#include <concepts>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>

namespace engine {

template <class Signature>
class Callback;

template <class R, class... Args>
class Callback<R(Args...)> {
  public:
    // One kind of callable. SameAs decides identity between two targets.
    class Target {
      public:
        virtual ~Target() = default;
        virtual R Invoke(Args... args) = 0;
        virtual bool SameAs(const Target& other) const = 0;
        virtual std::string Name() const = 0;
    };

    Callback() = default;
    explicit Callback(std::shared_ptr<Target> target) : target_(std::move(target)) {}

    // A lambda or other functor: equal only to copies of this callback.
    template <class F>
    requires(!std::same_as<std::decay_t<F>, Callback> && std::invocable<F&, Args...>)
        Callback(F&& functor, std::string name = "<lambda>")  // NOLINT: implicit by design
        : target_(std::make_shared<FunctorTarget<std::decay_t<F>>>(std::forward<F>(functor),
                                                                   std::move(name))) {}

    // A free function: equal to any callback made from the same function.
    static Callback Function(R (*function)(Args...), std::string name = "<function>") {
        return Callback(std::make_shared<FunctionTarget>(function, std::move(name)));
    }

    // An object and one of its members: equal to any callback made from the same pair.
    template <class T>
    static Callback Member(T* object, R (T::*method)(Args...), std::string name = "<member>") {
        return Callback(std::make_shared<MemberTarget<T>>(object, method, std::move(name)));
    }

    explicit operator bool() const { return target_ != nullptr; }
    R operator()(Args... args) const { return target_->Invoke(std::forward<Args>(args)...); }
    std::string Name() const { return target_ ? target_->Name() : std::string("<empty>"); }
    const Target* target() const { return target_.get(); }

    friend bool operator==(const Callback& a, const Callback& b) {
        if (a.target_ == b.target_)
            return true;
        if (!a.target_ || !b.target_)
            return false;
        return a.target_->SameAs(*b.target_);
    }

  private:
    template <class F>
    class FunctorTarget final : public Target {
      public:
        FunctorTarget(F functor, std::string name)
            : functor_(std::move(functor)), name_(std::move(name)) {}
        R Invoke(Args... args) override { return functor_(std::forward<Args>(args)...); }
        bool SameAs(const Target& other) const override { return this == &other; }
        std::string Name() const override { return name_; }

      private:
        F functor_;
        std::string name_;
    };

    class FunctionTarget final : public Target {
      public:
        FunctionTarget(R (*function)(Args...), std::string name)
            : function_(function), name_(std::move(name)) {}
        R Invoke(Args... args) override { return function_(std::forward<Args>(args)...); }
        bool SameAs(const Target& other) const override {
            auto* same = dynamic_cast<const FunctionTarget*>(&other);
            return same && same->function_ == function_;
        }
        std::string Name() const override { return name_; }

      private:
        R (*function_)(Args...);
        std::string name_;
    };

    template <class T>
    class MemberTarget final : public Target {
      public:
        MemberTarget(T* object, R (T::*method)(Args...), std::string name)
            : object_(object), method_(method), name_(std::move(name)) {}
        R Invoke(Args... args) override { return (object_->*method_)(std::forward<Args>(args)...); }
        bool SameAs(const Target& other) const override {
            auto* same = dynamic_cast<const MemberTarget*>(&other);
            return same && same->object_ == object_ && same->method_ == method_;
        }
        std::string Name() const override { return name_; }

      private:
        T* object_;
        R (T::*method_)(Args...);
        std::string name_;
    };

    std::shared_ptr<Target> target_;
};

}  // namespace engine
