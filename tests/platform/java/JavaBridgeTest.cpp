#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/java/JavaClass.h"
#include "platform/java/JavaProxy.h"

namespace {

using ::testing::HasSubstr;

// Implements a small interface with an overloaded method, as a listener would.
class Probe final : public java::Proxy {
  public:
    Probe() : java::Proxy("com.example.Probe$Listener") {
        Implement<>("onDone", [this] { seen.push_back("onDone()"); });
        Implement<double>("onDone",
                          [this](double value) { seen.push_back("onDone(" + Text(value) + ")"); });
        Implement<std::string, bool, std::int32_t>(
            "onResult", [this](std::string text, bool flag, std::int32_t number) {
                seen.push_back("onResult(" + text + "," + (flag ? "true" : "false") + "," +
                               std::to_string(number) + ")");
            });
    }
    static std::string Text(double value) {
        std::ostringstream text;
        text << value;
        return text.str();
    }
    std::vector<std::string> seen;
};

TEST(JavaProxyTest, DispatchesByNameAndParameterTypes) {
    struct Case {
        std::string method;
        std::vector<java::Value> args;
        std::string ran;  // empty: no method matches
    };
    const Case cases[] = {
        {"onDone", {}, "onDone()"},
        {"onDone", {2.5}, "onDone(2.5)"},
        {"onDone", {std::int32_t{3}}, "onDone(3)"},  // an int widens to a double parameter
        {"onResult", {std::string("a"), true, std::int32_t{7}}, "onResult(a,true,7)"},
        {"onResult", {std::string("a"), true, 7.0}, ""},  // a double does not narrow
        {"onResult", {std::string("a"), true}, ""},
        {"ondone", {}, ""},  // names are case-sensitive
    };
    for (const Case& c : cases) {
        Probe probe;
        if (c.ran.empty()) {
            try {
                probe.Invoke(c.method, c.args);
                ADD_FAILURE() << c.method << " ran";
            } catch (const java::JavaException& error) {
                EXPECT_THAT(error.what(), HasSubstr("java.lang.NoSuchMethodError: "
                                                    "com.example.Probe$Listener." +
                                                    c.method + java::SignatureOf(c.args)));
            }
            EXPECT_TRUE(probe.seen.empty());
        } else {
            probe.Invoke(c.method, c.args);
            EXPECT_EQ(probe.seen, std::vector<std::string>{c.ran}) << c.method;
        }
    }
}

TEST(JavaValueTest, SignaturesNameTheJavaTypes) {
    const std::vector<java::Value> args = {true,
                                           std::int32_t{1},
                                           1.0,
                                           std::string("s"),
                                           std::vector<std::int64_t>{1, 2},
                                           std::make_shared<Probe>()};
    EXPECT_EQ(java::SignatureOf(args),
              "(boolean, int, double, String, long[], com.example.Probe$Listener)");
}

class Recorder final : public java::ClassBackend {
  public:
    bool CallStatic(const std::string& className, const std::string& method,
                    java::ReturnType result, const std::vector<java::Value>& args) override {
        calls.push_back(className + "." + method + java::SignatureOf(args));
        return result == java::ReturnType::Boolean;
    }
    std::vector<std::string> calls;
};

TEST(JavaClassTest, CallsTheBackendRegisteredUnderTheName) {
    auto recorder = std::make_shared<Recorder>();
    java::JavaClass::Register("com.example.Entry", recorder);
    const java::JavaClass entry = java::JavaClass::ForName("com.example.Entry");
    entry.CallStatic("Go", {std::string("x"), std::int32_t{2}});
    EXPECT_TRUE(entry.CallStaticBoolean("Ready", {}));
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"com.example.Entry.Go(String, int)",
                                                         "com.example.Entry.Ready()"}));

    java::JavaClass::Register("com.example.Entry", nullptr);
    try {
        java::JavaClass::ForName("com.example.Entry");
        FAIL() << "the class is still found";
    } catch (const java::JavaException& error) {
        EXPECT_STREQ(error.what(), "java.lang.ClassNotFoundException: com.example.Entry");
    }
}

// Lookups are cached per thread; each change of the registry must still be seen at once,
// and the cache must not keep a removed backend alive.
TEST(JavaClassTest, EachLookupFindsTheBackendRegisteredNow) {
    class Resolver final : public java::ClassResolver {
      public:
        explicit Resolver(std::shared_ptr<java::ClassBackend> backend)
            : backend_(std::move(backend)) {}
        std::shared_ptr<java::ClassBackend> Resolve(const std::string&) override {
            return backend_;
        }

      private:
        std::shared_ptr<java::ClassBackend> backend_;
    };
    auto first = std::make_shared<Recorder>();
    auto second = std::make_shared<Recorder>();
    auto other = std::make_shared<Recorder>();
    auto resolved = std::make_shared<Recorder>();
    java::JavaClass::Register("com.example.Entry", first);
    java::JavaClass::ForName("com.example.Entry").CallStatic("One", {});
    java::JavaClass::Register("com.example.Entry", second);
    java::JavaClass::ForName("com.example.Entry").CallStatic("Two", {});
    java::JavaClass::Register("com.example.Other", other);
    for (int round = 0; round < 2; ++round) {  // alternating names, each found as it is
        java::JavaClass::ForName("com.example.Other").CallStatic("Three", {});
        java::JavaClass::ForName("com.example.Entry").CallStatic("Four", {});
    }
    EXPECT_EQ(first->calls, (std::vector<std::string>{"com.example.Entry.One()"}));
    EXPECT_EQ(second->calls,
              (std::vector<std::string>{"com.example.Entry.Two()", "com.example.Entry.Four()",
                                        "com.example.Entry.Four()"}));
    EXPECT_EQ(other->calls.size(), 2u);

    const std::weak_ptr<Recorder> removed = second;
    second.reset();
    java::JavaClass::Register("com.example.Entry", nullptr);
    EXPECT_TRUE(removed.expired()) << "a lookup cache holds the removed backend";
    EXPECT_THROW(java::JavaClass::ForName("com.example.Entry"), java::JavaException);
    java::JavaClass::SetResolver(std::make_shared<Resolver>(resolved));
    const java::JavaClass found = java::JavaClass::ForName("com.example.Entry");
    found.CallStatic("Five", {});
    EXPECT_EQ(found.name(), "com.example.Entry");
    EXPECT_EQ(resolved->calls, (std::vector<std::string>{"com.example.Entry.Five()"}));
    java::JavaClass::SetResolver(nullptr);
    java::JavaClass::Register("com.example.Other", nullptr);
}

// Threads looking the class up while it is registered again each reach one of the
// backends registered, and a lookup after the last change finds the last one.
TEST(JavaClassTest, LookupsOnOtherThreadsFollowTheRegistry) {
    class Counter final : public java::ClassBackend {
      public:
        bool CallStatic(const std::string&, const std::string&, java::ReturnType,
                        const std::vector<java::Value>&) override {
            calls.fetch_add(1);
            return true;
        }
        std::atomic<int> calls{0};
    };
    constexpr int kThreads = 2;
    constexpr int kLookups = 2000;
    auto first = std::make_shared<Counter>();
    auto second = std::make_shared<Counter>();
    java::JavaClass::Register("com.example.Busy", first);
    java::JavaClass::ForName("com.example.Busy").CallStatic("Go", {});  // found on this thread
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([] {
            for (int lookup = 0; lookup < kLookups; ++lookup)
                java::JavaClass::ForName("com.example.Busy").CallStatic("Go", {});
        });
    for (int change = 0; change < 200; ++change)
        java::JavaClass::Register("com.example.Busy", change % 2 ? first : second);
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(first->calls + second->calls, kThreads * kLookups + 1);

    // Changed on another thread: this thread's earlier lookup is not used again.
    std::thread([&] { java::JavaClass::Register("com.example.Busy", first); }).join();
    java::JavaClass::ForName("com.example.Busy").CallStatic("Go", {});
    std::thread([&] { java::JavaClass::Register("com.example.Busy", second); }).join();
    const int before = second->calls;
    java::JavaClass::ForName("com.example.Busy").CallStatic("Go", {});
    EXPECT_EQ(second->calls, before + 1);
    java::JavaClass::Register("com.example.Busy", nullptr);
}

}  // namespace
