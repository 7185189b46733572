#pragma once
// The one caller of the platform SDK: each operation calls one static method of the
// SDK's Java entry class with a fixed argument order and Java types. Records go as JSON
// text; answers come later through the listener handed in. Stateless: every operation
// finds the class afresh. Nothing is validated or caught: a failure of the Java bridge
// or the JSON writer reaches the caller unchanged. Any thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sdk/SdkListeners.h"
#include "sdk/ZendroRecords.h"

namespace ZendroSDK {

class ZendroApp {
  public:
    static constexpr const char* kBridgeClass = "com.zendro.sdk.ZendroBridge";

    ZendroApp() = delete;

    // The local date and time in ticks (100 ns since 0001-01-01), then a random number
    // from 0 to 9998 without leading zeros.
    static std::string GenerateOrderNo();

    static void Init(const ZendroConfig& config, std::shared_ptr<SDKCallbackListener> listener);
    static void InitByMAX(const ZendroConfigMAX& config,
                          std::shared_ptr<SDKCallbackListener> listener);
    static void InitByIS(const ZendroConfigIS& config,
                         std::shared_ptr<SDKCallbackListener> listener);
    static void LevelEvent(const std::string& name, EventValue value);
    static void CustomEvent(const std::string& name, const std::string& value);
    static void Cashout(const CashOutData& data, std::int32_t gold, std::int32_t days,
                        std::int32_t watch, double amount,
                        std::shared_ptr<CashoutCallbackListener> listener);
    static void GetGoldCashOut(std::shared_ptr<GetGoldCashOutListener> listener);
    static void ShowRewardVideoAd(std::shared_ptr<OnRewardListener> listener);
    static void ShowInterstitialAd(std::shared_ptr<OnIntersListener> listener);
    static bool InterstitialIsReady();
    static bool RewardAdIsReady();
    static void showMediationDebugger();
    static void ShowOfferwall(OfferWallType ty, std::shared_ptr<OnOfferwallListener> listener);
    static void GetOfferwall(OfferWallType ty, std::shared_ptr<OnGetOfferwallListener> listener);
    static void Pay(const Order& order, std::shared_ptr<OnPayListener> listener);
    // Does nothing: the SDK has no review call.
    static void AppReview() {}
    // The whole array goes as one long[] argument.
    static void Vibrator(const std::vector<std::int64_t>& longArray);
};

}  // namespace ZendroSDK
