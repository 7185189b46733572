// The desktop SDK simulator behind the SDK's class name: its methods and Java types, the
// call record, and its answers on its own thread and on the main thread.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Time.h"
#include "platform/java/JavaClass.h"
#include "platform/java/JavaProxy.h"
#include "platform/java/SdkSimulator.h"
#include "tests/core/EngineTest.h"
#include "tests/support/LogCapture.h"

namespace Tessel::testing {
namespace {

namespace fs = std::filesystem;
using java::SdkSimulator;
using java::SdkSimulatorConfig;
using java::Value;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Clock = std::chrono::steady_clock;

const std::string kEntry = SdkSimulator::kClassName;

// A listener that notes each callback: its text, the thread it came on and, on the main
// thread, the frame.
class Listener final : public java::Proxy {
  public:
    explicit Listener(const std::string& interfaceName)
        : java::Proxy(kEntry + "$" + interfaceName) {
        Implement<>("onReward", [this] { Note("onReward()"); });
        Implement<bool>("onResult", [this](bool ok) {
            Note(std::string("onResult(") + (ok ? "true)" : "false)"));
        });
    }

    void Note(const std::string& call) {
        std::lock_guard guard(lock_);
        calls_.push_back(call);
        if (std::this_thread::get_id() == madeOn_)  // the engine's clock is the main thread's
            frame_ = engine::Time::frameCount();
        thread_ = std::this_thread::get_id();
        at_ = Clock::now();
        changed_.notify_all();
    }
    std::vector<std::string> calls() const {
        std::lock_guard guard(lock_);
        return calls_;
    }
    // Waits (bounded) for the first callback.
    bool WaitForCall() {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, std::chrono::seconds(10), [&] { return !calls_.empty(); });
    }
    int frame() const {
        std::lock_guard guard(lock_);
        return frame_;
    }
    std::thread::id thread() const {
        std::lock_guard guard(lock_);
        return thread_;
    }
    Clock::time_point at() const {
        std::lock_guard guard(lock_);
        return at_;
    }

  private:
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> calls_;
    const std::thread::id madeOn_ = std::this_thread::get_id();
    int frame_ = -1;
    std::thread::id thread_;
    Clock::time_point at_;
};

class SdkSimulatorTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        dir_ = fs::temp_directory_path() / ("tessel-sdk-sim-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        engine::Application::SetDataPaths(dir_.string(), dir_.string());
    }
    void TearDown() override {
        if (simulator_)
            simulator_->Stop();
        java::JavaClass::Register(kEntry, nullptr);
        EngineTest::TearDown();
        fs::remove_all(dir_);
    }

    void Install(const std::string& json) {
        simulator_ = SdkSimulator::Install(SdkSimulatorConfig::Parse(json, "sdk.json"));
    }
    static void Call(const std::string& method, const std::vector<Value>& args) {
        java::JavaClass::ForName(kEntry).CallStatic(method, args);
    }
    static bool Query(const std::string& method) {
        return java::JavaClass::ForName(kEntry).CallStaticBoolean(method, {});
    }
    std::vector<std::string> RecordLines(const std::string& name) const {
        std::ifstream file(dir_ / name);
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);)
            lines.push_back(line);
        return lines;
    }

    fs::path dir_;
    std::shared_ptr<SdkSimulator> simulator_;
    LogCapture log_;
};

TEST_F(SdkSimulatorTest, RecordsEveryCallAsOneJsonLine) {
    Install(R"({"record": "logs/sdk-calls.jsonl"})");
    auto listener = std::make_shared<Listener>("ZendroCashoutListener");
    Call("CashOut", {std::string(R"({"gold":1})"), std::int32_t{100}, std::int32_t{1},
                     std::int32_t{3}, 1.5, listener});
    Call("Vibrator", {std::vector<std::int64_t>{0, 40, 20, 40}});
    Query("RewardAdIsReady");
    EXPECT_THAT(
        RecordLines("logs/sdk-calls.jsonl"),
        ElementsAre(
            R"({"class":"com.zendro.sdk.ZendroBridge","method":"CashOut","args":["{\"gold\":1}",100,1,3,1.5,{"listener":"com.zendro.sdk.ZendroBridge$ZendroCashoutListener"}]})",
            R"({"class":"com.zendro.sdk.ZendroBridge","method":"Vibrator","args":[[0,40,20,40]]})",
            R"({"class":"com.zendro.sdk.ZendroBridge","method":"RewardAdIsReady","args":[]})"));
}

TEST_F(SdkSimulatorTest, TheRecordBlanksTheStartConfigurationsValues) {
    Install(R"({"record": "calls.jsonl"})");
    auto listener = std::make_shared<Listener>("ZendroBridgeListener");
    Call("init", {std::string(R"({"adjust_token":"abc123","appkey":"k1"})"), listener});
    Call("init", {std::string("not json"), listener});
    EXPECT_THAT(
        RecordLines("calls.jsonl"),
        ElementsAre(
            R"({"class":"com.zendro.sdk.ZendroBridge","method":"init","args":["{\"adjust_token\":\"<redacted>\",\"appkey\":\"<redacted>\"}",{"listener":"com.zendro.sdk.ZendroBridge$ZendroBridgeListener"}]})",
            R"({"class":"com.zendro.sdk.ZendroBridge","method":"init","args":["<redacted>",{"listener":"com.zendro.sdk.ZendroBridge$ZendroBridgeListener"}]})"));
}

TEST_F(SdkSimulatorTest, TheRecordIsNeverWrittenThroughALinkOutOfThePersistentDirectory) {
    const fs::path outside = dir_.string() + "-outside";
    fs::remove_all(outside);
    fs::create_directories(outside);
    fs::create_directories(dir_ / "logs");
    fs::create_directory_symlink(outside, dir_ / "out");
    fs::create_symlink(outside / "calls.jsonl", dir_ / "to-outside.jsonl");
    fs::create_symlink(outside / "missing.jsonl", dir_ / "dangling.jsonl");
    fs::create_symlink("../../../" + outside.filename().string(), dir_ / "logs" / "up");
    fs::create_symlink("loop", dir_ / "loop");
    fs::create_directory_symlink(dir_ / "logs", dir_ / "in");
    { std::ofstream(outside / "calls.jsonl") << "kept\n"; }
    struct Case {
        const char* record;
        const char* writtenAt;  // below the persistent directory; null: refused
    };
    const Case cases[] = {
        {"out/calls.jsonl", nullptr},
        {"to-outside.jsonl", nullptr},
        {"dangling.jsonl", nullptr},
        {"logs/up/calls.jsonl", nullptr},
        {"loop/calls.jsonl", nullptr},
        {"in/calls.jsonl", "logs/calls.jsonl"},
        {"in/new/calls.jsonl", "logs/new/calls.jsonl"},
    };
    for (const Case& c : cases) {
        const std::string json = std::string(R"({"record": ")") + c.record + "\"}";
        if (!c.writtenAt) {
            EXPECT_THROW(Install(json), java::SdkConfigError) << c.record;
            continue;
        }
        Install(json);
        Call("Vibrator", {std::vector<std::int64_t>{1}});
        EXPECT_THAT(RecordLines(c.writtenAt), ElementsAre(HasSubstr(R"("method":"Vibrator")")))
            << c.record;
        simulator_->Stop();
        simulator_.reset();
    }
    std::vector<std::string> outsideFiles;
    for (const auto& entry : fs::directory_iterator(outside))
        outsideFiles.push_back(entry.path().filename().string());
    EXPECT_THAT(outsideFiles, ElementsAre("calls.jsonl"));
    std::ifstream kept(outside / "calls.jsonl");
    std::string text((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "kept\n");
    fs::remove_all(outside);
}

TEST_F(SdkSimulatorTest, QueriesAnswerFromTheConfigurationAndDefaultToReady) {
    Install(R"({"queries": {"InterstitialIsReady": false}})");
    EXPECT_FALSE(Query("InterstitialIsReady"));
    EXPECT_TRUE(Query("RewardAdIsReady"));
}

TEST_F(SdkSimulatorTest, CallsThatMatchNoMethodFailAndAreNotRecorded) {
    Install(R"({"record": "calls.jsonl"})");
    const auto reward = std::make_shared<Listener>("OnRewardListener");
    struct Case {
        std::string method;
        std::vector<Value> args;
        java::ReturnType result;
        std::string error;
    };
    const Case cases[] = {
        {"CashOut",
         {std::string("{}"), std::int32_t{1}},
         java::ReturnType::Void,
         "no static method com.zendro.sdk.ZendroBridge.CashOut(String, int)"},
        {"ShowInterstitialAd",
         {reward},
         java::ReturnType::Void,
         "ShowInterstitialAd(com.zendro.sdk.ZendroBridge$OnRewardListener)"},
        {"Vibrator", {std::int32_t{1}}, java::ReturnType::Void, "Vibrator(int)"},
        {"InterstitialIsReady", {}, java::ReturnType::Void, "InterstitialIsReady()"},
        {"Event",
         {std::string("CUSTOM"), std::string("a"), std::string("b")},
         java::ReturnType::Boolean,
         "Event(String, String, String) returning boolean"},
        {"Init", {std::string("{}"), reward}, java::ReturnType::Void, "Init("},
    };
    for (const Case& c : cases) {
        try {
            simulator_->CallStatic(kEntry, c.method, c.result, c.args);
            ADD_FAILURE() << c.method << " was taken";
        } catch (const java::JavaException& error) {
            EXPECT_THAT(error.what(), HasSubstr("java.lang.NoSuchMethodError: ")) << c.method;
            EXPECT_THAT(error.what(), HasSubstr(c.error)) << c.method;
        }
    }
    EXPECT_TRUE(RecordLines("calls.jsonl").empty());
}

TEST_F(SdkSimulatorTest, AnswersOnItsOwnThreadAfterTheDelay) {
    Install(R"({"thread": "sdk", "delay_ms": 30,
                "answers": {"ShowRewardVideoAd": {"callback": "onReward"}}})");
    auto listener = std::make_shared<Listener>("OnRewardListener");
    const Clock::time_point called = Clock::now();
    Call("ShowRewardVideoAd", {listener});
    ASSERT_TRUE(listener->WaitForCall());
    EXPECT_THAT(listener->calls(), ElementsAre("onReward()"));
    EXPECT_NE(listener->thread(), std::this_thread::get_id());
    EXPECT_GE(listener->at() - called, std::chrono::milliseconds(30));
}

TEST_F(SdkSimulatorTest, MainThreadAnswersComeInTheFirstFrameAfterTheDelay) {
    Install(R"({"thread": "main", "delay_ms": 100,
                "answers": {"CashOut": {"callback": "onResult", "args": [false]}}})");
    auto listener = std::make_shared<Listener>("ZendroCashoutListener");
    Frame(0.f);
    Call("CashOut",
         {std::string("{}"), std::int32_t{1}, std::int32_t{1}, std::int32_t{1}, 1.0, listener});
    // 0.04 s per frame: the delay has passed in the third frame after the call.
    for (int frame = 0; frame < 2; ++frame)
        Frame(0.04f);
    EXPECT_TRUE(listener->calls().empty());
    Frame(0.04f);
    EXPECT_THAT(listener->calls(), ElementsAre("onResult(false)"));
    EXPECT_EQ(listener->thread(), std::this_thread::get_id());
}

TEST_F(SdkSimulatorTest, WithoutADelayTheMainThreadAnswerWaitsForTheNextFrame) {
    Install(R"({"thread": "main", "answers": {"ShowRewardVideoAd": {"callback": "onReward"}}})");
    auto listener = std::make_shared<Listener>("OnRewardListener");
    Frame();
    // Between ticks the frame count is the coming frame's: the call counts as made in it.
    const int callFrame = engine::Time::frameCount();
    Call("ShowRewardVideoAd", {listener});
    Frame();
    EXPECT_TRUE(listener->calls().empty());
    Frame();
    EXPECT_THAT(listener->calls(), ElementsAre("onReward()"));
    EXPECT_EQ(listener->frame(), callFrame + 1);
}

// The SDK may be called on any thread, also while the main thread runs frames: each call
// is answered, main-thread answers on the main thread in a later frame.
TEST_F(SdkSimulatorTest, CallsFromAnotherThreadWhileFramesRunAreAnswered) {
    struct Case {
        const char* thread;
        bool answersOnMainThread;
    };
    const Case cases[] = {{"sdk", false}, {"main", true}};
    constexpr std::size_t kCalls = 50;
    for (const Case& c : cases) {
        Install(std::string(R"({"thread": ")") + c.thread +
                R"(", "answers": {"ShowRewardVideoAd": {"callback": "onReward"}}})");
        auto listener = std::make_shared<Listener>("OnRewardListener");
        std::atomic<bool> called{false};
        std::thread caller([&] {
            for (std::size_t i = 0; i < kCalls; ++i) {
                Call("ShowRewardVideoAd", {listener});
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
            called = true;
        });
        for (int frame = 0; frame < 20000 && (!called || listener->calls().size() < kCalls);
             ++frame) {
            Frame();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        caller.join();
        EXPECT_EQ(listener->calls().size(), kCalls) << c.thread;
        EXPECT_EQ(listener->thread() == std::this_thread::get_id(), c.answersOnMainThread)
            << c.thread;
        simulator_->Stop();
    }
}

TEST_F(SdkSimulatorTest, UnansweredMethodsAndStoppedSimulatorsNeverAnswer) {
    Install(R"({"thread": "sdk", "delay_ms": 50,
                "answers": {"ShowRewardVideoAd": {"callback": "onReward"}}})");
    auto interstitial = std::make_shared<Listener>("OnInterstitialListener");
    auto reward = std::make_shared<Listener>("OnRewardListener");
    Call("ShowInterstitialAd", {interstitial});
    Call("ShowRewardVideoAd", {reward});
    engine::Engine::Get().Quit();  // the application quits: the simulator stops
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(interstitial->calls().empty());
    EXPECT_TRUE(reward->calls().empty());
}

TEST_F(SdkSimulatorTest, AnAnswerTheListenerCannotTakeIsLogged) {
    Install(R"({"thread": "main", "answers": {"ShowRewardVideoAd": {"callback": "onReward",
                "args": ["not a revenue"]}}})");
    auto listener = std::make_shared<Listener>("OnRewardListener");
    Call("ShowRewardVideoAd", {listener});
    Frame();
    Frame();
    EXPECT_TRUE(listener->calls().empty());
    EXPECT_THAT(
        log_.At(engine::LogSeverity::Error),
        ElementsAre("ZendroBridge simulator: the answer failed: java.lang.NoSuchMethodError: "
                    "com.zendro.sdk.ZendroBridge$OnRewardListener.onReward(String)"));
}

}  // namespace
}  // namespace Tessel::testing
