#include "sdk/ScriptedZendroSdk.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <utility>

#include "core/TesselDebug.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Log.h"
#include "platform/java/JavaClass.h"
#include "platform/replay/Events.h"
#include "platform/replay/Session.h"
#include "sdk/SdkListeners.h"
#include "sdk/SdkStartValues.h"
#include "sdk/ZendroApp.h"

TESSEL_REGISTER_COMPONENT(Tessel::ScriptedZendroSdk, Tessel::ScriptedZendroSdk::kTypeName);

namespace Tessel {
namespace {

using ZendroSDK::ZendroApp;

// Queues its work (delivering the result again) unless the result was taken: a routine
// that is stopped before its second step (its object went inactive) thus loses nothing.
// After the component is destroyed the queue is closed and drops it.
class ResultInFlight {
  public:
    ResultInFlight(std::shared_ptr<SdkResultQueue> queue, SdkResultQueue::Work redeliver,
                   std::string what)
        : queue_(std::move(queue)), redeliver_(std::move(redeliver)), what_(std::move(what)) {}
    ResultInFlight(const ResultInFlight&) = delete;
    ResultInFlight& operator=(const ResultInFlight&) = delete;
    ~ResultInFlight() {
        if (queue_)
            queue_->Push(std::move(redeliver_), what_);
    }

    void Taken() { queue_.reset(); }

  private:
    std::shared_ptr<SdkResultQueue> queue_;
    SdkResultQueue::Work redeliver_;
    std::string what_;
};

}  // namespace

ScriptedZendroSdk::ScriptedZendroSdk() : mainThread_(std::this_thread::get_id()) {}

template <class... Args>
engine::Callback<void(Args...)> ScriptedZendroSdk::ResultHandler(
    void (ScriptedZendroSdk::*method)(Args...), const char* action) {
    const engine::Weak<ScriptedZendroSdk> self(this);
    const std::thread::id mainThread = mainThread_;
    return engine::Callback<void(Args...)>(
        [self, results = results_, mainThread, method, action](Args... args) {
            if (std::this_thread::get_id() != mainThread) {
                // Off the main thread only the queue is touched: the component may be gone.
                results->Push([method, args...](
                                  ScriptedZendroSdk& component) { (component.*method)(args...); },
                              action);
                return;
            }
            if (ScriptedZendroSdk* component = self.get())
                (component->*method)(std::move(args)...);
        },
        "ScriptedZendroSdk result");
}

std::optional<bool> ScriptedZendroSdk::CallSDK(const std::string& methodName,
                                               const std::string& json) {
    LogCall(methodName, json);
    if (replay::Session* session = replay::Session::Replaying()) {
        const std::optional<bool> replayed = ReplayedCall(*session, methodName, json);
        if (replay::Session::Replaying() != nullptr)
            return replayed;
        // The call diverged and the run goes on live.
    }
    const std::optional<bool> result = CallLive(methodName, json);
    // The start tokens never reach the journal: they are the build's, not the script's.
    if (replay::Session* session = replay::Session::Recording())
        session->Add(replay::EventKind::SdkCall,
                     replay::SdkCallEvent{methodName, json, result}.Encode());
    return result;
}

std::optional<bool> ScriptedZendroSdk::ReplayedCall(replay::Session& session,
                                                    const std::string& methodName,
                                                    const std::string& json) {
    const replay::SdkCallEvent made{methodName, json, std::nullopt};
    const replay::JournalEvent* event = session.Take(replay::EventKind::SdkCall);
    if (event == nullptr) {
        session.Diverge("no further SDK call in this frame", made.Describe());
        return std::nullopt;
    }
    const replay::SdkCallEvent recorded = replay::SdkCallEvent::Decode(event->data);
    if (recorded.method != methodName || recorded.json != json)
        session.Diverge(recorded.Describe(), made.Describe());
    return recorded.result;
}

void ScriptedZendroSdk::StartReplayedAnswers(replay::Session& session) {
    // An answer reaches the script one frame after its delivery starts: the answers of
    // the next frame start now.
    const std::uint64_t next = session.frame() + 1;
    if (answersStartedFor_ >= next)
        return;
    answersStartedFor_ = next;
    const replay::JournalFrame* frame = session.Frame(next);
    if (frame == nullptr)
        return;
    for (const replay::JournalEvent& event : frame->events) {
        if (event.kind != replay::EventKind::SdkAnswer)
            continue;
        replay::SdkAnswerEvent answer = replay::SdkAnswerEvent::Decode(event.data);
        StartRoutine(IAsycCall2Lua(static_cast<std::int32_t>(answer.code), std::move(answer.func),
                                   JsonHelper::Json::parse(answer.data, nullptr, false)));
    }
}

std::optional<bool> ScriptedZendroSdk::CallLive(const std::string& methodName,
                                                const std::string& json) {
    switch (ActionOf(methodName)) {
        case Action::Init: {
            const ZendroSDK::ZendroConfigIS config(
                sdk_start::kAdjustToken, sdk_start::kEventAdvToken, sdk_start::kEventActiveToken,
                sdk_start::kAppKey, "");
            ZendroApp::InitByIS(config, ZendroSDK::SDKCallbackListener::New(
                                            ResultHandler(&ScriptedZendroSdk::OnInitResult, INIT)));
            break;
        }
        case Action::CustomEvent:
            if (const auto event = JsonHelper::ToObject<CustomEventData>(json))
                SendCustomEvent(*event);
            break;
        case Action::Cashout:
            if (const auto cashout = JsonHelper::ToObject<CashoutData>(json))
                ZendroApp::Cashout(cashout->data, cashout->gold, cashout->days, cashout->watch,
                                   cashout->amount,
                                   ZendroSDK::CashoutCallbackListener::New(ResultHandler(
                                       &ScriptedZendroSdk::OnCashoutResult, Cashout)));
            break;
        case Action::GetGoldCashOut:
            ZendroApp::GetGoldCashOut(ZendroSDK::GetGoldCashOutListener::New(
                ResultHandler(&ScriptedZendroSdk::OnGetGoldCashOutResult, GetGoldCashOut)));
            break;
        case Action::ShowRewardVideoAd:
            ZendroApp::ShowRewardVideoAd(ZendroSDK::OnRewardListener::New(
                ResultHandler(&ScriptedZendroSdk::OnRewardResult, ShowRewardVideoAd)));
            break;
        case Action::ShowInterstitialAd:
            ZendroApp::ShowInterstitialAd(ZendroSDK::OnIntersListener::New(
                ResultHandler(&ScriptedZendroSdk::OnIntersResult, ShowInterstitialAd)));
            break;
        case Action::InterstitialIsReady:
            return ZendroApp::InterstitialIsReady();
        case Action::RewardAdIsReady:
            return ZendroApp::RewardAdIsReady();
        case Action::None:
            WarnOfUnknownAction(methodName);
            break;
    }
    return std::nullopt;
}

// The action names differ in length, so the length picks the one candidate to compare.
ScriptedZendroSdk::Action ScriptedZendroSdk::ActionOf(std::string_view name) {
    using Candidate = NamedAction;
    static constexpr std::size_t kLongest = 19;
    // Built at compile time: the action of each length, or none.
    static constexpr auto kByLength = [] {
        std::array<Candidate, kLongest + 1> byLength{};
        for (const Candidate& candidate : kActions)
            byLength[candidate.name.size()] = candidate;
        return byLength;
    }();
    static_assert(
        [] {
            std::size_t named = 0;
            for (const Candidate& candidate : kByLength)
                named += candidate.action != Action::None;
            return named == std::size(kActions);
        }(),
        "each action name needs a length of its own");
    if (name.size() > kLongest)
        return Action::None;
    const Candidate& candidate = kByLength[name.size()];
    return name == candidate.name ? candidate.action : Action::None;
}

// Built on the stack when it is short, as a call's line nearly always is.
void ScriptedZendroSdk::LogCall(std::string_view methodName, std::string_view json) {
    constexpr std::string_view kCall = "CallSDK:";
    constexpr std::string_view kData = " data:";
    const std::size_t size = kCall.size() + methodName.size() + kData.size() + json.size();
    if (size > kShortLogLine) {
        std::string line;
        line.reserve(size);
        line.append(kCall).append(methodName).append(kData).append(json);
        engine::Log::Info(line);
        return;
    }
    char line[kShortLogLine];
    char* at = line;
    for (const std::string_view part : {kCall, methodName, kData, json}) {
        std::memcpy(at, part.data(), part.size());
        at += part.size();
    }
    engine::Log::Info(std::string_view(line, size));
}

// Once per name (a missing name stays quiet); names only a letter case away from an
// action say which one they miss.
void ScriptedZendroSdk::WarnOfUnknownAction(const std::string& methodName) {
    if (methodName.empty() || warnedActions_.size() >= kMaxWarnedActions ||
        !warnedActions_.insert(methodName).second)
        return;
    const auto lower = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return text;
    };
    std::string message = "CallSDK: \"" + methodName + "\" is no action";
    for (const NamedAction& action : kActions) {
        if (lower(std::string(action.name)) == lower(methodName))
            message += " (action names are case-sensitive: \"" + std::string(action.name) + "\")";
    }
    TesselDebug::LogWarning(message, this);
}

// Sent to the SDK's "Event" directly. A kind other than "LEVEL" goes as "CUSTOM".
void ScriptedZendroSdk::SendCustomEvent(const CustomEventData& event) {
    const std::string kind = event.eventName == "LEVEL" ? "LEVEL" : "CUSTOM";
    java::JavaClass::ForName(ZendroApp::kBridgeClass)
        .CallStatic("Event", {kind, event.name, event.value});
}

void ScriptedZendroSdk::OnInitResult(std::string adid, bool is_organic, std::string network,
                                     std::string adgroup) {
    TesselDebug::Log("Result: " + adid);
    TesselDebug::Log("network: " + network);
    TesselDebug::Log("adgroup: " + adgroup);
    JsonHelper::Json data = JsonHelper::Json::object();
    data["adid"] = std::move(adid);
    data["network"] = std::move(network);
    data["adgroup"] = std::move(adgroup);
    data["is_organic"] = is_organic;
    StartDelivery(1, INIT, std::move(data));
}

void ScriptedZendroSdk::OnCashoutResult(bool isSuccess) {
    StartDelivery(1, Cashout, isSuccess);
}

void ScriptedZendroSdk::OnRewardResult() {
    StartDelivery(1, ShowRewardVideoAd, "");
}

void ScriptedZendroSdk::OnIntersResult() {
    StartDelivery(1, ShowInterstitialAd, "");
}

void ScriptedZendroSdk::OnGetGoldCashOutResult(std::vector<ZendroSDK::CashOutData> list) {
    StartDelivery(1, GetGoldCashOut, JsonHelper::Json(list));
}

void ScriptedZendroSdk::StartDelivery(std::int32_t code, std::string func, JsonHelper::Json data) {
    if (isActiveAndEnabled()) {
        StartRoutine(IAsycCall2Lua(code, std::move(func), std::move(data)));
        return;
    }
    results_->Push(DeliveryOf(code, func, std::move(data)), func);
}

SdkResultQueue::Work ScriptedZendroSdk::DeliveryOf(std::int32_t code, std::string func,
                                                   JsonHelper::Json data) {
    return [code, func = std::move(func), data = std::move(data)](ScriptedZendroSdk& component) {
        component.StartDelivery(code, func, data);
    };
}

engine::Routine ScriptedZendroSdk::IAsycCall2Lua(std::int32_t code, std::string func,
                                                 JsonHelper::Json data) {
    ResultInFlight inFlight(results_, DeliveryOf(code, func, data), func);
    co_await engine::NextFrame{};
    inFlight.Taken();
    if (replay::Session* session = replay::Session::Recording())
        session->Add(replay::EventKind::SdkAnswer,
                     replay::SdkAnswerEvent{code, func, data.dump()}.Encode());
    CallBack2Lua(code, func, data);
}

void ScriptedZendroSdk::Update() {
    if (replay::Session* session = replay::Session::Replaying())
        StartReplayedAnswers(*session);
    // Each work item may start a routine or queue its result again; neither runs a script.
    for (SdkResultQueue::Work& work : results_->TakeAll())
        work(*this);
    ScriptedSdkComponent::Update();
}

void ScriptedZendroSdk::OnDestroy() {
    results_->Close();
    ScriptedSdkComponent::OnDestroy();
}

}  // namespace Tessel
