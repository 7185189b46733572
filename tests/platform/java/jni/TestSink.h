#pragma once
// C++ listeners for the test classes' interfaces, recording what Java called, on which
// thread, in order.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/java/JavaProxy.h"

namespace java::jni::testing {

// A listener of any interface, implementing no method.
class Named final : public Proxy {
  public:
    explicit Named(std::string interfaceName) : Proxy(std::move(interfaceName)) {}
};

// tessel.test.Types$Sink: each call is kept as its value.
class Sink final : public Proxy {
  public:
    Sink() : Proxy("tessel.test.Types$Sink") {
        Implement<std::string>("onText", [this](std::string text) {
            if (text == "fail")
                throw std::runtime_error("the listener refused fail");
            Keep(std::move(text));
        });
        Implement<std::int32_t>("onInt", [this](std::int32_t value) { Keep(value); });
        Implement<double>("onDouble", [this](double value) { Keep(value); });
        Implement<bool>("onFlag", [this](bool flag) { Keep(flag); });
        Implement<std::vector<std::int64_t>>(
            "onLongs", [this](std::vector<std::int64_t> values) { Keep(std::move(values)); });
        Implement<std::string, std::int32_t, double, bool>(
            "onAll", [this](std::string text, std::int32_t number, double real, bool flag) {
                Keep(text + "|" + std::to_string(number) + "|" + std::to_string(real) + "|" +
                     (flag ? "true" : "false"));
            });
    }

    std::vector<Value> values() {
        std::lock_guard guard(lock_);
        return values_;
    }

  private:
    void Keep(Value value) {
        std::lock_guard guard(lock_);
        values_.push_back(std::move(value));
    }

    std::mutex lock_;
    std::vector<Value> values_;
};

// tessel.test.Threads$Counter: the numbers in arrival order and the threads they came on.
class Counter final : public Proxy {
  public:
    Counter() : Proxy("tessel.test.Threads$Counter") {
        Implement<std::int32_t, std::string>("onCount", [this](std::int32_t n, std::string thread) {
            std::lock_guard guard(lock_);
            numbers_.push_back(n);
            threads_.push_back(std::move(thread));
            arrived_.notify_all();
        });
    }

    // Waits (at most ten seconds) for `count` numbers; returns those that came.
    std::vector<std::int32_t> WaitFor(std::size_t count) {
        std::unique_lock guard(lock_);
        arrived_.wait_for(guard, std::chrono::seconds(10),
                          [&] { return numbers_.size() >= count; });
        return numbers_;
    }
    std::vector<std::string> threads() {
        std::lock_guard guard(lock_);
        return threads_;
    }

  private:
    std::mutex lock_;
    std::condition_variable arrived_;
    std::vector<std::int32_t> numbers_;
    std::vector<std::string> threads_;
};

}  // namespace java::jni::testing
