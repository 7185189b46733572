/*
 * Turns answers from the platform SDK into handler runs. A constructor names the Java interface
 * and binds its method to a lambda, which calls the C++ method of the same name, and that method
 * runs the slot. Five classes are also published by New through MakeLatest; their static
 * onIosResult passes an answer to the newest object, so both entry paths meet in the same instance
 * method. The offerwall and payment listeners have no static path and are reached through their
 * own object.
 */
#include "sdk/SdkListeners.h"

#include "core/JsonHelper.h"
#include "core/TesselDebug.h"
#include "sdk/SdkText.h"

namespace ZendroSDK {
namespace {

// Java joins a nested class to its outer class with a dollar sign in the binary name, so
// "OnPayListener" becomes "com.zendro.sdk.ZendroBridge$OnPayListener".
std::string Interface(const char* name) {
    return std::string(kListenerInterfacePrefix) + name;
}

const char* TrueOrFalse(bool value) {
    return value ? "True" : "False";
}

}  // namespace

SDKCallbackListener::SDKCallbackListener(ResultDelegate first)
    : java::Proxy(Interface("ZendroBridgeListener")), result(std::move(first)) {
    // The template types must match the Java method's parameters in order, with the boolean
    // second. The lambda holds a bare this, so it is valid only while this listener lives.
    Implement<std::string, bool, std::string, std::string>(
        "onResult", [this](std::string adid, bool organic, std::string network,
                           std::string adgroup) { onResult(adid, organic, network, adgroup); });
}

// Publishing replaces the previous latest listener for onIosResult only; an older one that the SDK
// still holds goes on answering through its own proxy.
std::shared_ptr<SDKCallbackListener> SDKCallbackListener::New(ResultDelegate result) {
    return MakeLatest(std::move(result));
}

void SDKCallbackListener::onResult(const std::string& adid, bool is_organic,
                                   const std::string& network, const std::string& adgroup) {
    result.Run(adid, is_organic, network, adgroup);
    // Only the organic flag is logged; the id, network and ad group go to the handlers alone.
    TesselDebug::Log(std::string("SDKCallbackListener_onResult: is_organic=") +
                     TrueOrFalse(is_organic));
}

void SDKCallbackListener::onIosResult(const std::string& adid, bool is_organic,
                                      const std::string& network, const std::string& adgroup) {
    // The local shared pointer keeps the listener alive for the whole call, even if New publishes
    // another meanwhile. Before the first New it is null and the answer is dropped.
    if (const auto latest = instance())
        latest->onResult(adid, is_organic, network, adgroup);
}

GetGoldCashOutListener::GetGoldCashOutListener(ResultDelegate first)
    : java::Proxy(Interface("OnGetGoldCashOutListener")), rd(std::move(first)) {
    Implement<std::string>("onResult", [this](std::string text) { onResult(text); });
}

std::shared_ptr<GetGoldCashOutListener> GetGoldCashOutListener::New(ResultDelegate rd) {
    return MakeLatest(std::move(rd));
}

void GetGoldCashOutListener::onResult(const std::string& result) {
    // The bare array is wrapped so that it can be read as a Response: "[]" becomes "{ "list": []}"
    // and the handlers run with an empty vector. Empty text leaves no value after the colon, so
    // the parse throws before Run.
    const std::string wrapped = "{ \"list\": " + result + "}";
    const auto response = Tessel::JsonHelper::Json::parse(wrapped).get<Response<CashOutData>>();
    rd.Run(response.list);
}

void GetGoldCashOutListener::onIosResult(const std::string& result) {
    if (const auto latest = instance())
        latest->onResult(result);
}

CashoutCallbackListener::CashoutCallbackListener(ResultDelegate first)
    : java::Proxy(Interface("ZendroCashoutListener")), result(std::move(first)) {
    Implement<bool>("onResult", [this](bool isok) { onResult(isok); });
}

std::shared_ptr<CashoutCallbackListener> CashoutCallbackListener::New(ResultDelegate result) {
    return MakeLatest(std::move(result));
}

void CashoutCallbackListener::onResult(bool isok) {
    result.Run(isok);
    TesselDebug::Log(std::string("CashoutCallbackListener_onResult: isok=") + TrueOrFalse(isok));
}

void CashoutCallbackListener::onIosResult(bool isok) {
    if (const auto latest = instance())
        latest->onResult(isok);
}

OnRewardListener::OnRewardListener(ResultDelegate first)
    : java::Proxy(Interface("OnRewardListener")), result(std::move(first)) {
    Implement<>("onReward", [this] { onReward(); });
}

// The Java method is called onReward in both interfaces; the interface name and the double
// argument tell this form from the one without revenue.
OnRewardListener::OnRewardListener(ResultDelegateReward first)
    : java::Proxy(Interface("OnRewardRevListener")), resultReward(std::move(first)) {
    Implement<double>("onReward", [this](double revenue) { onReward(revenue); });
}

// Both overloads publish to the same latest pointer, so a listener of either kind displaces the
// other. Neither has a default argument, as a call without arguments would then be ambiguous.
std::shared_ptr<OnRewardListener> OnRewardListener::New(ResultDelegate result) {
    return MakeLatest(std::move(result));
}

std::shared_ptr<OnRewardListener> OnRewardListener::New(ResultDelegateReward result) {
    return MakeLatest(std::move(result));
}

void OnRewardListener::onReward() {
    result.Run();
    TesselDebug::Log("OnRewardListener_onReward ");
}

void OnRewardListener::onReward(double revenue) {
    resultReward.Run(revenue);
    TesselDebug::Log("OnRewardListener_onReward: " + DecimalText(revenue));
}

void OnRewardListener::onIosResult() {
    const auto latest = instance();
    if (!latest)
        return;
    // The slots decide, not the constructor used, so a handler added later to the other slot is
    // served too. With handlers in both, both methods run and two log lines appear. The static
    // call brings no revenue, hence 0.0, logged as "0".
    if (!latest->result.empty())
        latest->onReward();
    if (!latest->resultReward.empty())
        latest->onReward(0.0);
}

OnIntersListener::OnIntersListener(ResultDelegate first)
    : java::Proxy(Interface("OnInterstitialListener")), result(std::move(first)) {
    Implement<>("onClosed", [this] { onClosed(); });
}

std::shared_ptr<OnIntersListener> OnIntersListener::New(ResultDelegate result) {
    return MakeLatest(std::move(result));
}

void OnIntersListener::onClosed() {
    result.Run();
    TesselDebug::Log("OnIntersListener_onClosed ");
}

void OnIntersListener::onIosResult() {
    if (const auto latest = instance())
        latest->onClosed();
}

OnOfferwallListener::OnOfferwallListener(ClosedDelegate first)
    : java::Proxy(Interface("OnOfferwallListener")), callbackClosed(std::move(first)) {
    Implement<>("onClosed", [this] { onClosed(); });
}

std::shared_ptr<OnOfferwallListener> OnOfferwallListener::New(ClosedDelegate onClosed) {
    // The constructor is private, so std::make_shared could not call it; new works here because
    // New is a member. Nothing is published, so the returned pointer is the only owner at this
    // point.
    return std::shared_ptr<OnOfferwallListener>(new OnOfferwallListener(std::move(onClosed)));
}

void OnOfferwallListener::onClosed() {
    callbackClosed.Run();
}

OnGetOfferwallListener::OnGetOfferwallListener(CreditedDelegate first)
    : java::Proxy(Interface("OnGetOfferwallListener")), callbackCredited(std::move(first)) {
    Implement<std::int32_t>("onCredited", [this](std::int32_t credits) { onCredited(credits); });
}

std::shared_ptr<OnGetOfferwallListener> OnGetOfferwallListener::New(CreditedDelegate onCredited) {
    return std::shared_ptr<OnGetOfferwallListener>(
        new OnGetOfferwallListener(std::move(onCredited)));
}

void OnGetOfferwallListener::onCredited(std::int32_t credits) {
    callbackCredited.Run(credits);
    TesselDebug::Log("OnGetOfferwallListener_onCredited ");
}

OnPayListener::OnPayListener(onPayedDelegate payed, onErrorDelegate error)
    : java::Proxy(Interface("OnPayListener")),
      callbackOnPayed(std::move(payed)),
      callbackOnError(std::move(error)) {
    // One proxy answers two Java methods, each with its own slot, so a payment reaches the onPayed
    // handlers and a failure reaches the onError handlers.
    Implement<std::string, std::string>(
        "onPayed", [this](std::string order, std::string product) { onPayed(order, product); });
    Implement<std::int32_t, std::string>(
        "onError", [this](std::int32_t code, std::string message) { onError(code, message); });
}

std::shared_ptr<OnPayListener> OnPayListener::New(onPayedDelegate onPayed,
                                                  onErrorDelegate onError) {
    return std::shared_ptr<OnPayListener>(
        new OnPayListener(std::move(onPayed), std::move(onError)));
}

void OnPayListener::onPayed(const std::string& orderCode, const std::string& productId) {
    callbackOnPayed.Run(orderCode, productId);
    TesselDebug::Log("OnPayListener_onPayed ");
}

// The code and message go only to the handlers; the log line records just that an error arrived.
void OnPayListener::onError(std::int32_t errorCode, const std::string& errorMsg) {
    callbackOnError.Run(errorCode, errorMsg);
    TesselDebug::Log("OnPayListener_onError ");
}

}  // namespace ZendroSDK
