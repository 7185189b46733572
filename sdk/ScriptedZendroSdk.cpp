#include "sdk/ScriptedZendroSdk.h"

#include <utility>

#include "core/MainThreadRun.h"
#include "core/TesselDebug.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/SceneObject.h"
#include "platform/java/JavaClass.h"
#include "sdk/SdkListeners.h"
#include "sdk/SdkStartValues.h"
#include "sdk/ZendroApp.h"

TESSEL_REGISTER_COMPONENT(Tessel::ScriptedZendroSdk, Tessel::ScriptedZendroSdk::kTypeName);

namespace Tessel {
namespace {

using ZendroSDK::ZendroApp;

// The main-thread queue the SDK's own thread posts to; made when the scene has none.
MainThreadRun* MainThreadQueue() {
    if (MainThreadRun* run = MainThreadRun::Instance())
        return run;
    return engine::SceneObject::Create("MainThreadRun")->AddComponent<MainThreadRun>();
}

}  // namespace

ScriptedZendroSdk::ScriptedZendroSdk() : mainThread_(std::this_thread::get_id()) {}

template <class... Args>
engine::Callback<void(Args...)> ScriptedZendroSdk::ResultHandler(
    void (ScriptedZendroSdk::*method)(Args...)) {
    const engine::Weak<ScriptedZendroSdk> self(this);
    MainThreadRun* const mainQueue = MainThreadQueue();
    const std::thread::id mainThread = mainThread_;
    return engine::Callback<void(Args...)>(
        [self, mainQueue, mainThread, method](Args... args) {
            if (std::this_thread::get_id() == mainThread) {
                if (ScriptedZendroSdk* component = self.get())
                    (component->*method)(std::move(args)...);
                return;
            }
            mainQueue->RunOnMainThread([self, method, args...] {
                if (ScriptedZendroSdk* component = self.get())
                    (component->*method)(args...);
            });
        },
        "ScriptedZendroSdk result");
}

std::optional<bool> ScriptedZendroSdk::CallSDK(const std::string& methodName,
                                               const std::string& json) {
    TesselDebug::Log("CallSDK:" + methodName + " data:" + json);
    if (methodName == INIT) {
        const ZendroSDK::ZendroConfigIS config(sdk_start::kAdjustToken, sdk_start::kEventAdvToken,
                                               sdk_start::kEventActiveToken, sdk_start::kAppKey,
                                               "");
        ZendroApp::InitByIS(config, ZendroSDK::SDKCallbackListener::New(
                                        ResultHandler(&ScriptedZendroSdk::OnInitResult)));
    } else if (methodName == CustomEvent) {
        if (const auto event = JsonHelper::ToObject<CustomEventData>(json))
            SendCustomEvent(*event);
    } else if (methodName == Cashout) {
        if (const auto cashout = JsonHelper::ToObject<CashoutData>(json))
            ZendroApp::Cashout(cashout->data, cashout->gold, cashout->days, cashout->watch,
                               cashout->amount,
                               ZendroSDK::CashoutCallbackListener::New(
                                   ResultHandler(&ScriptedZendroSdk::OnCashoutResult)));
    } else if (methodName == GetGoldCashOut) {
        ZendroApp::GetGoldCashOut(ZendroSDK::GetGoldCashOutListener::New(
            ResultHandler(&ScriptedZendroSdk::OnGetGoldCashOutResult)));
    } else if (methodName == ShowRewardVideoAd) {
        ZendroApp::ShowRewardVideoAd(
            ZendroSDK::OnRewardListener::New(ResultHandler(&ScriptedZendroSdk::OnRewardResult)));
    } else if (methodName == ShowInterstitialAd) {
        ZendroApp::ShowInterstitialAd(
            ZendroSDK::OnIntersListener::New(ResultHandler(&ScriptedZendroSdk::OnIntersResult)));
    } else if (methodName == InterstitialIsReady) {
        return ZendroApp::InterstitialIsReady();
    } else if (methodName == RewardAdIsReady) {
        return ZendroApp::RewardAdIsReady();
    }
    return std::nullopt;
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
    StartDelivery(INIT, std::move(data));
}

void ScriptedZendroSdk::OnCashoutResult(bool isSuccess) {
    StartDelivery(Cashout, isSuccess);
}

void ScriptedZendroSdk::OnRewardResult() {
    StartDelivery(ShowRewardVideoAd, "");
}

void ScriptedZendroSdk::OnIntersResult() {
    StartDelivery(ShowInterstitialAd, "");
}

void ScriptedZendroSdk::OnGetGoldCashOutResult(std::vector<ZendroSDK::CashOutData> list) {
    StartDelivery(GetGoldCashOut, JsonHelper::Json(list));
}

void ScriptedZendroSdk::StartDelivery(const char* func, JsonHelper::Json data) {
    StartRoutine(IAsycCall2Lua(1, func, std::move(data)));
}

engine::Routine ScriptedZendroSdk::IAsycCall2Lua(std::int32_t code, std::string func,
                                                 JsonHelper::Json data) {
    co_await engine::NextFrame{};
    CallBack2Lua(code, func, data);
}

}  // namespace Tessel
