#include "sdk/ZendroApp.h"

#include <chrono>
#include <ctime>
#include <random>

#include "core/JsonHelper.h"
#include "core/TesselDebug.h"
#include "platform/java/JavaClass.h"
#include "sdk/SdkText.h"

namespace ZendroSDK {
namespace {

using java::Value;

java::JavaClass Bridge() {
    return java::JavaClass::ForName(ZendroApp::kBridgeClass);
}

template <class Record>
std::string JsonOf(const Record& record) {
    return Tessel::JsonHelper::ToJson(record);
}

// The start values are not logged: only which way the SDK was started.
template <class Config>
void StartSdk(const Config& config, const char* kind,
              std::shared_ptr<SDKCallbackListener> listener) {
    Bridge().CallStatic("init", {JsonOf(config), std::move(listener)});
    TesselDebug::Log(std::string("ZendroApp_Init: ") + kind);
}

// Ticks of 0001-01-01 00:00:00 up to 1970-01-01 00:00:00.
constexpr std::int64_t kUnixEpochTicks = 621'355'968'000'000'000;

std::int64_t LocalTicks() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    const auto sinceEpoch =
        std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
    return kUnixEpochTicks + sinceEpoch / 100 +
           static_cast<std::int64_t>(local.tm_gmtoff) * 10'000'000;
}

}  // namespace

const char* NameOf(EventValue value) {
    switch (value) {
        case EventValue::ENTER:
            return "ENTER";
        case EventValue::PASS:
            return "PASS";
        case EventValue::FAIL:
            return "FAIL";
    }
    return "";
}

std::string ZendroApp::GenerateOrderNo() {
    std::mt19937 generator(std::random_device{}());
    std::uniform_int_distribution<int> random(0, 9998);
    return std::to_string(LocalTicks()) + std::to_string(random(generator));
}

void ZendroApp::Init(const ZendroConfig& config, std::shared_ptr<SDKCallbackListener> listener) {
    StartSdk(config, "ZendroConfig", std::move(listener));
}

void ZendroApp::InitByMAX(const ZendroConfigMAX& config,
                          std::shared_ptr<SDKCallbackListener> listener) {
    StartSdk(config, "ZendroConfigMAX", std::move(listener));
}

void ZendroApp::InitByIS(const ZendroConfigIS& config,
                         std::shared_ptr<SDKCallbackListener> listener) {
    StartSdk(config, "ZendroConfigIS", std::move(listener));
}

void ZendroApp::LevelEvent(const std::string& name, EventValue value) {
    Bridge().CallStatic("Event", {std::string("LEVEL"), name, std::string(NameOf(value))});
}

void ZendroApp::CustomEvent(const std::string& name, const std::string& value) {
    Bridge().CallStatic("Event", {std::string("CUSTOM"), name, value});
}

void ZendroApp::Cashout(const CashOutData& data, std::int32_t gold, std::int32_t days,
                        std::int32_t watch, double amount,
                        std::shared_ptr<CashoutCallbackListener> listener) {
    Bridge().CallStatic("CashOut", {JsonOf(data), gold, days, watch, amount, std::move(listener)});
    TesselDebug::Log("ZendroApp_CashOut: " + DecimalText(amount));
}

void ZendroApp::GetGoldCashOut(std::shared_ptr<GetGoldCashOutListener> listener) {
    Bridge().CallStatic("GetGoldCashOut", {std::move(listener)});
}

void ZendroApp::ShowRewardVideoAd(std::shared_ptr<OnRewardListener> listener) {
    Bridge().CallStatic("ShowRewardVideoAd", {std::move(listener)});
}

void ZendroApp::ShowInterstitialAd(std::shared_ptr<OnIntersListener> listener) {
    Bridge().CallStatic("ShowInterstitialAd", {std::move(listener)});
}

// The queries are asked often (every frame, in some games): their method names are made once.
bool ZendroApp::InterstitialIsReady() {
    static const std::string kMethod = "InterstitialIsReady";
    return Bridge().CallStaticBoolean(kMethod, {});
}

bool ZendroApp::RewardAdIsReady() {
    static const std::string kMethod = "RewardAdIsReady";
    return Bridge().CallStaticBoolean(kMethod, {});
}

void ZendroApp::showMediationDebugger() {
    Bridge().CallStatic("showMediationDebugger", {});
}

void ZendroApp::ShowOfferwall(OfferWallType ty, std::shared_ptr<OnOfferwallListener> listener) {
    Bridge().CallStatic("ShowOfferwall", {static_cast<std::int32_t>(ty), std::move(listener)});
}

void ZendroApp::GetOfferwall(OfferWallType ty, std::shared_ptr<OnGetOfferwallListener> listener) {
    Bridge().CallStatic("GetOfferwall", {static_cast<std::int32_t>(ty), std::move(listener)});
}

void ZendroApp::Pay(const Order& order, std::shared_ptr<OnPayListener> listener) {
    Bridge().CallStatic("Pay", {JsonOf(order), std::move(listener)});
}

void ZendroApp::Vibrator(const std::vector<std::int64_t>& longArray) {
    Bridge().CallStatic("Vibrator", {longArray});
}

}  // namespace ZendroSDK
