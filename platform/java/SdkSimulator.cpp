#include "platform/java/SdkSimulator.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "platform/engine/Application.h"
#include "platform/engine/Component.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"

namespace java {
namespace {

namespace fs = std::filesystem;

constexpr const char* kRedacted = "<redacted>";

// One parameter of a static method: its Java type, and for a listener the interfaces
// it accepts (names after "com.zendro.sdk.ZendroBridge$").
struct Param {
    enum Kind { String, Int, Double, LongArray, Listener } kind;
    std::vector<std::string> interfaces = {};
};

struct MethodSignature {
    std::string name;
    ReturnType result;
    std::vector<Param> params;
};

Param ListenerOf(std::vector<std::string> interfaces) {
    for (std::string& name : interfaces)
        name = std::string(SdkSimulator::kClassName) + "$" + name;
    return {Param::Listener, std::move(interfaces)};
}

// The SDK entry class's static methods, as the facade calls them.
const std::vector<MethodSignature>& Methods() {
    using P = Param;
    static const std::vector<MethodSignature> methods = {
        {"init", ReturnType::Void, {{P::String}, ListenerOf({"ZendroBridgeListener"})}},
        {"Event", ReturnType::Void, {{P::String}, {P::String}, {P::String}}},
        {"CashOut",
         ReturnType::Void,
         {{P::String},
          {P::Int},
          {P::Int},
          {P::Int},
          {P::Double},
          ListenerOf({"ZendroCashoutListener"})}},
        {"GetGoldCashOut", ReturnType::Void, {ListenerOf({"OnGetGoldCashOutListener"})}},
        {"ShowRewardVideoAd",
         ReturnType::Void,
         {ListenerOf({"OnRewardListener", "OnRewardRevListener"})}},
        {"ShowInterstitialAd", ReturnType::Void, {ListenerOf({"OnInterstitialListener"})}},
        {"InterstitialIsReady", ReturnType::Boolean, {}},
        {"RewardAdIsReady", ReturnType::Boolean, {}},
        {"showMediationDebugger", ReturnType::Void, {}},
        {"ShowOfferwall", ReturnType::Void, {{P::Int}, ListenerOf({"OnOfferwallListener"})}},
        {"GetOfferwall", ReturnType::Void, {{P::Int}, ListenerOf({"OnGetOfferwallListener"})}},
        {"Pay", ReturnType::Void, {{P::String}, ListenerOf({"OnPayListener"})}},
        {"Vibrator", ReturnType::Void, {{P::LongArray}}},
    };
    return methods;
}

bool Takes(const Param& param, const Value& value) {
    switch (param.kind) {
        case Param::String:
            return std::holds_alternative<std::string>(value);
        case Param::Int:
            return std::holds_alternative<std::int32_t>(value);
        case Param::Double:
            return std::holds_alternative<double>(value) ||
                   std::holds_alternative<std::int32_t>(value);
        case Param::LongArray:
            return std::holds_alternative<std::vector<std::int64_t>>(value);
        case Param::Listener: {
            const auto* proxy = std::get_if<std::shared_ptr<Proxy>>(&value);
            return proxy && *proxy &&
                   std::find(param.interfaces.begin(), param.interfaces.end(),
                             (*proxy)->interfaceName()) != param.interfaces.end();
        }
    }
    return false;
}

bool Matches(const MethodSignature& signature, ReturnType result, const std::vector<Value>& args) {
    if (signature.result != result || signature.params.size() != args.size())
        return false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (!Takes(signature.params[i], args[i]))
            return false;
    }
    return true;
}

nlohmann::ordered_json RecordedValue(const Value& value) {
    return std::visit(
        [](const auto& held) -> nlohmann::ordered_json {
            using T = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<T, std::shared_ptr<Proxy>>)
                return {{"listener", held ? held->interfaceName() : std::string()}};
            else
                return held;
        },
        value);
}

// The SDK's start configuration holds the build's service tokens and keys, which are
// never written out: the record keeps its member names and blanks every value.
nlohmann::ordered_json RedactedStartConfig(const Value& value) {
    const auto* text = std::get_if<std::string>(&value);
    auto config =
        text ? nlohmann::ordered_json::parse(*text, nullptr, false) : nlohmann::ordered_json();
    if (!config.is_object())
        return kRedacted;
    for (auto& member : config)
        member = kRedacted;
    return config.dump();
}

// True when `path` lies below `root` (both canonical).
bool IsBelow(const fs::path& root, const fs::path& path) {
    const auto [rootEnd, pathAt] =
        std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return rootEnd == root.end() && pathAt != path.end();
}

// The record file's place below the persistent data directory (the configuration reader
// has refused absolute names and ".."). A symbolic link on the way is followed only
// where it leads to a place below the directory; one that leads out, to nothing or in
// a loop is refused.
std::string RecordPathOf(const std::string& record) {
    if (record.empty())
        return {};
    const fs::path persistent(engine::Application::persistentDataPath());
    std::error_code error;
    fs::create_directories(persistent, error);
    const fs::path root = fs::canonical(persistent, error);
    if (error)
        throw SdkConfigError("/record: the persistent data directory '" + persistent.string() +
                             "' cannot be used: " + error.message());
    fs::path at = root;
    for (const fs::path& part : fs::path(record).lexically_normal()) {
        at /= part;
        if (!fs::is_symlink(fs::symlink_status(at, error)))
            continue;
        const fs::path target = fs::canonical(at, error);
        if (error || !IsBelow(root, target))
            throw SdkConfigError("/record \"" + record +
                                 "\" goes through a symbolic link that leads out of the "
                                 "persistent data directory");
        at = target;
    }
    if (!IsBelow(root, at))
        throw SdkConfigError("/record \"" + record +
                             "\" must stay below the persistent data directory");
    return at.string();
}

// Delivers the simulator's main-thread answers each frame and stops it at quit.
class SdkSimulatorDriver final : public engine::Component {
  public:
    std::shared_ptr<SdkSimulator> simulator;

  protected:
    void Update() override { simulator->DeliverDue(); }
    void OnApplicationQuit() override { simulator->Stop(); }
    void OnDestroy() override { simulator->Stop(); }
};

}  // namespace

SdkSimulator::SdkSimulator(SdkSimulatorConfig config, const std::string& recordPath)
    : config_(std::move(config)), mainThread_(std::this_thread::get_id()) {
    for (const MethodSignature& method : Methods()) {
        const auto query = config_.queries.find(method.name);
        queryAnswers_.push_back(query == config_.queries.end() || query->second);
    }
    if (recordPath.empty())
        return;
    std::error_code ignored;
    fs::create_directories(fs::path(recordPath).parent_path(), ignored);
    record_.open(recordPath, std::ios::app);
    if (!record_)
        throw SdkConfigError(recordPath + ": the call record cannot be written");
}

SdkSimulator::~SdkSimulator() {
    Stop();
}

std::shared_ptr<SdkSimulator> SdkSimulator::Install(SdkSimulatorConfig config) {
    const std::string recordPath = RecordPathOf(config.record);
    auto simulator = std::make_shared<SdkSimulator>(std::move(config), recordPath);
    JavaClass::Register(kClassName, simulator);
    engine::SceneObject* object = engine::SceneObject::Create("ZendroBridgeSimulator");
    engine::Engine::DontDestroyOnLoad(object);
    object->AddComponent<SdkSimulatorDriver>()->simulator = simulator;
    return simulator;
}

bool SdkSimulator::CallStatic(const std::string& className, const std::string& method,
                              ReturnType result, const std::vector<Value>& args) {
    const auto& methods = Methods();
    const auto found =
        std::find_if(methods.begin(), methods.end(), [&](const MethodSignature& candidate) {
            return candidate.name == method && Matches(candidate, result, args);
        });
    if (found == methods.end())
        throw JavaException("java.lang.NoSuchMethodError: no static method " + className + "." +
                            method + SignatureOf(args) +
                            (result == ReturnType::Boolean ? " returning boolean" : ""));
    Record(className, method, args);
    if (result == ReturnType::Boolean)
        return queryAnswers_[static_cast<std::size_t>(found - methods.begin())];
    Schedule(method, args);
    return false;
}

void SdkSimulator::Record(const std::string& className, const std::string& method,
                          const std::vector<Value>& args) {
    if (!record_.is_open())
        return;
    nlohmann::ordered_json line = {{"class", className}, {"method", method}};
    line["args"] = nlohmann::ordered_json::array();
    for (const Value& arg : args) {
        const bool startConfig = method == "init" && line["args"].empty();
        line["args"].push_back(startConfig ? RedactedStartConfig(arg) : RecordedValue(arg));
    }
    std::lock_guard guard(recordLock_);
    record_ << line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n'
            << std::flush;
}

void SdkSimulator::Schedule(const std::string& method, const std::vector<Value>& args) {
    const auto answer = config_.answers.find(method);
    if (answer == config_.answers.end())
        return;
    Pending pending;
    for (const Value& arg : args) {
        if (const auto* proxy = std::get_if<std::shared_ptr<Proxy>>(&arg))
            pending.listener = *proxy;
    }
    pending.answer = answer->second;
    pending.due = std::chrono::steady_clock::now() + config_.delay;
    if ((config_.thread == SdkSimulatorConfig::AnswerThread::Main || engine::Settle::Active()) &&
        std::this_thread::get_id() == mainThread_)
        SetDueTime(pending);

    std::lock_guard guard(lock_);
    if (stopped_)
        return;
    pending_.push_back(std::move(pending));
    if (config_.thread == SdkSimulatorConfig::AnswerThread::Sdk) {
        if (!thread_.joinable())
            thread_ = std::thread([this] { RunThread(); });
        wake_.notify_one();
    }
}

void SdkSimulator::DeliverDue() {
    if (config_.thread != SdkSimulatorConfig::AnswerThread::Main) {
        if (engine::Settle::Active())
            ReleaseDue();
        return;
    }
    // Answers given here may make new calls; those wait for a later frame.
    std::deque<Pending> due;
    {
        std::lock_guard guard(lock_);
        for (Pending& pending : pending_) {
            if (!pending.timed)
                SetDueTime(pending);
        }
        while (!pending_.empty() && pending_.front().callFrame < engine::Time::frameCount() &&
               pending_.front().dueTime <= engine::Time::unscaledTime()) {
            due.push_back(std::move(pending_.front()));
            pending_.pop_front();
        }
    }
    for (const Pending& pending : due)
        Answer(pending);
}

void SdkSimulator::ReleaseDue() {
    std::lock_guard guard(lock_);
    for (Pending& pending : pending_) {
        if (!pending.timed)
            SetDueTime(pending);
        if (pending.released)
            continue;
        if (pending.callFrame >= engine::Time::frameCount() ||
            pending.dueTime > engine::Time::unscaledTime())
            break;  // answers are due in the order of their calls
        pending.released = true;
        pending.releaseRound = engine::Settle::Round();
        settle_->Begin();
    }
}

bool SdkSimulator::FrontAnswerable() const {
    if (!engine::Settle::Active())
        return std::chrono::steady_clock::now() >= pending_.front().due;
    return pending_.front().released && pending_.front().releaseRound < engine::Settle::Round();
}

void SdkSimulator::SetDueTime(Pending& pending) const {
    pending.timed = true;
    pending.dueTime =
        engine::Time::unscaledTime() + std::chrono::duration<double>(config_.delay).count();
    pending.callFrame = engine::Time::frameCount();
}

void SdkSimulator::RunThread() {
    std::unique_lock guard(lock_);
    while (!stopped_) {
        if (pending_.empty()) {
            wake_.wait(guard);
            continue;
        }
        if (!FrontAnswerable()) {
            // Under settling the main thread's clock decides: look again shortly.
            if (engine::Settle::Active())
                wake_.wait_for(guard, std::chrono::milliseconds(1));
            else
                wake_.wait_until(guard, pending_.front().due);
            continue;
        }
        Pending pending = std::move(pending_.front());
        pending_.pop_front();
        guard.unlock();
        Answer(pending);
        if (pending.released)
            settle_->End();
        guard.lock();
    }
}

void SdkSimulator::Stop() {
    std::thread finished;
    {
        std::lock_guard guard(lock_);
        stopped_ = true;
        for (const Pending& pending : pending_) {
            if (pending.released)
                settle_->End();
        }
        pending_.clear();
        finished = std::move(thread_);
    }
    wake_.notify_all();
    if (finished.joinable())
        finished.join();
}

void SdkSimulator::Answer(const Pending& pending) {
    try {
        pending.listener->Invoke(pending.answer.callback, pending.answer.args);
    } catch (const std::exception& error) {
        engine::Log::Error(std::string("ZendroBridge simulator: the answer failed: ") +
                           error.what());
    }
}

}  // namespace java
