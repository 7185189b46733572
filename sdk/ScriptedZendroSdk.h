#pragma once
// The script-side component of the platform SDK. CallSDK(action, json) runs one action
// through ZendroApp with listeners whose handlers are this component's result methods;
// one frame after the SDK answers, the script's "onSdkCallback" receives
// {"code": 1, "func": "<action>", "data": <result>}. The two queries answer at once.
//
// The SDK may answer on a thread of its own: the handlers then queue the result method
// in the component's own result queue (SdkResultQueue), which the component runs in its
// update, so it, the routine and the script call all run on the main thread. Results
// reach the script while the component is enabled on an active object; in between they
// wait, and a routine stopped because its object went inactive puts its result back.
// A component destroyed before a result is delivered calls no script. An action name
// that matches none is warned about once per name. Main thread only, apart from the
// handlers. A recording run journals each call and each result as the script gets it; a
// replaying run checks the calls against the journal and answers them from it.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/JsonHelper.h"
#include "platform/engine/Callback.h"
#include "platform/engine/Routine.h"
#include "sdk/ScriptedSdkComponent.h"
#include "sdk/SdkResultQueue.h"
#include "sdk/ZendroRecords.h"

namespace replay {
class Session;
}

namespace Tessel {

class ScriptedZendroSdk final : public ScriptedSdkComponent {
  public:
    static constexpr const char* kTypeName = "Tessel.ScriptedZendroSdk";

    // The actions, compared exactly.
    static constexpr const char* INIT = "Init";
    static constexpr const char* CustomEvent = "CustomEvent";
    static constexpr const char* Cashout = "Cashout";
    static constexpr const char* GetGoldCashOut = "GetGoldCashOut";
    static constexpr const char* ShowRewardVideoAd = "ShowRewardVideoAd";
    static constexpr const char* ShowInterstitialAd = "ShowInterstitialAd";
    static constexpr const char* InterstitialIsReady = "InterstitialIsReady";
    static constexpr const char* RewardAdIsReady = "RewardAdIsReady";

    // The parameters of "Cashout" and "CustomEvent".
    struct CashoutData {
        ZendroSDK::CashOutData data;
        std::int32_t gold = 0;
        std::int32_t days = 0;
        std::int32_t watch = 0;
        double amount = 0;
    };
    struct CustomEventData {
        std::string eventName;
        std::string name;
        std::string value;
    };

    ScriptedZendroSdk();

    std::optional<bool> CallSDK(const std::string& methodName, const std::string& json) override;

    // The result methods; each starts the routine that delivers its result next frame.
    void OnInitResult(std::string adid, bool is_organic, std::string network, std::string adgroup);
    void OnCashoutResult(bool isSuccess);
    void OnRewardResult();
    void OnIntersResult();
    void OnGetGoldCashOutResult(std::vector<ZendroSDK::CashOutData> list);

    std::string_view TypeName() const override { return kTypeName; }

  protected:
    // Waits one frame, then hands the result to the script.
    engine::Routine IAsycCall2Lua(std::int32_t code, std::string func, JsonHelper::Json data);

    // Runs the results that came from the SDK's thread or waited, then the script's hook.
    void Update() override;
    void OnDestroy() override;

  private:
    // At most this many unknown action names are remembered for their one warning.
    static constexpr std::size_t kMaxWarnedActions = 32;
    // A call's log line up to this length is built without an allocation.
    static constexpr std::size_t kShortLogLine = 256;

    enum class Action {
        None,
        Init,
        CustomEvent,
        Cashout,
        GetGoldCashOut,
        ShowRewardVideoAd,
        ShowInterstitialAd,
        InterstitialIsReady,
        RewardAdIsReady
    };
    struct NamedAction {
        std::string_view name;
        Action action = Action::None;
    };
    // Every action by its name.
    static constexpr NamedAction kActions[] = {
        {INIT, Action::Init},
        {CustomEvent, Action::CustomEvent},
        {Cashout, Action::Cashout},
        {GetGoldCashOut, Action::GetGoldCashOut},
        {ShowRewardVideoAd, Action::ShowRewardVideoAd},
        {ShowInterstitialAd, Action::ShowInterstitialAd},
        {InterstitialIsReady, Action::InterstitialIsReady},
        {RewardAdIsReady, Action::RewardAdIsReady},
    };
    static Action ActionOf(std::string_view name);
    // Logs "CallSDK:<action> data:<json>".
    void LogCall(std::string_view methodName, std::string_view json);

    // A listener handler that runs `method` on the main thread, on this component if
    // it still lives.
    template <class... Args>
    engine::Callback<void(Args...)> ResultHandler(void (ScriptedZendroSdk::*method)(Args...),
                                                  const char* action);
    // Starts the routine that delivers the result, or keeps the result in the queue
    // while the component is disabled or its object inactive.
    void StartDelivery(std::int32_t code, std::string func, JsonHelper::Json data);
    // Queue work that starts the result's delivery again.
    static SdkResultQueue::Work DeliveryOf(std::int32_t code, std::string func,
                                           JsonHelper::Json data);
    void SendCustomEvent(const CustomEventData& event);
    std::optional<bool> CallLive(const std::string& methodName, const std::string& json);
    // Replaying: the call is checked against the journal and answered from it.
    std::optional<bool> ReplayedCall(replay::Session& session, const std::string& methodName,
                                     const std::string& json);
    void StartReplayedAnswers(replay::Session& session);
    void WarnOfUnknownAction(const std::string& methodName);

    std::thread::id mainThread_;
    std::shared_ptr<SdkResultQueue> results_ = std::make_shared<SdkResultQueue>();
    std::set<std::string> warnedActions_;
    std::uint64_t answersStartedFor_ = 0;  // replaying: the frame whose answers started
};

TESSEL_JSON_RECORD(ScriptedZendroSdk::CashoutData, data, gold, days, watch, amount)
TESSEL_JSON_RECORD(ScriptedZendroSdk::CustomEventData, eventName, name, value)

}  // namespace Tessel
