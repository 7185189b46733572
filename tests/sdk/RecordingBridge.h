#pragma once
// A stand-in for the SDK's Java class that records every static call (method, Java
// argument types, values) and answers the boolean queries with a set value.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/java/JavaClass.h"
#include "platform/java/JavaProxy.h"

namespace Tessel::testing {

struct RecordedCall {
    std::string method;
    java::ReturnType result;
    std::vector<java::Value> args;
};

class RecordingBridge final : public java::ClassBackend {
  public:
    static constexpr const char* kClassName = "com.zendro.sdk.ZendroBridge";

    // Registers a new recorder as the SDK's class; unregisters it when destroyed.
    static std::shared_ptr<RecordingBridge> Install() {
        auto bridge = std::make_shared<RecordingBridge>();
        java::JavaClass::Register(kClassName, bridge);
        return bridge;
    }
    ~RecordingBridge() override = default;

    bool CallStatic(const std::string&, const std::string& method, java::ReturnType result,
                    const std::vector<java::Value>& args) override {
        std::lock_guard guard(lock_);
        calls_.push_back({method, result, args});
        return queryResult;
    }

    std::vector<RecordedCall> calls() const {
        std::lock_guard guard(lock_);
        return calls_;
    }
    // The one call made; fails the test when there was not exactly one.
    RecordedCall OnlyCall() const {
        const auto made = calls();
        EXPECT_EQ(made.size(), 1u);
        return made.empty() ? RecordedCall{} : made.front();
    }

    bool queryResult = true;

  private:
    mutable std::mutex lock_;
    std::vector<RecordedCall> calls_;
};

// The listener proxy passed as an argument (null when the argument is none).
inline std::shared_ptr<java::Proxy> ListenerArg(const java::Value& value) {
    const auto* proxy = std::get_if<std::shared_ptr<java::Proxy>>(&value);
    return proxy ? *proxy : nullptr;
}

inline std::string StringArg(const java::Value& value) {
    const auto* text = std::get_if<std::string>(&value);
    return text ? *text : "<not a String>";
}

}  // namespace Tessel::testing
