#pragma once
// The listener proxies through which the platform SDK answers. Each implements one
// nested interface of the SDK's entry class, runs the handlers of the slot that the
// callback fills, in the order added, and then writes its log line (information level).
// Callbacks run on the thread the SDK calls them on; the listeners hand nothing over.
//
// Listeners are made with New and held by shared pointers: the SDK holds the ones it
// was given, and the five classes with a latest instance hold their newest one.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/java/JavaProxy.h"
#include "sdk/HandlerSlot.h"
#include "sdk/ZendroRecords.h"

namespace ZendroSDK {

// The SDK's listener interfaces are nested in its entry class.
inline constexpr const char* kListenerInterfacePrefix = "com.zendro.sdk.ZendroBridge$";

// The newest listener of class T, kept for the SDK builds that answer by static calls
// (onIosResult). Published atomically (as HandlerSlot swaps its list): the SDK may read
// it on its own thread.
template <class T>
class LatestInstance {
  public:
    static std::shared_ptr<T> instance() { return std::atomic_load(&latest_); }

  protected:
    template <class... A>
    static std::shared_ptr<T> MakeLatest(A&&... args) {
        std::shared_ptr<T> made(new T(std::forward<A>(args)...));
        std::atomic_store(&latest_, made);
        return made;
    }

  private:
    static inline std::shared_ptr<T> latest_;
};

class SDKCallbackListener final : public java::Proxy, public LatestInstance<SDKCallbackListener> {
  public:
    using ResultDelegate = HandlerSlot<std::string, bool, std::string, std::string>::Handler;

    static std::shared_ptr<SDKCallbackListener> New(ResultDelegate result = {});
    void onResult(const std::string& adid, bool is_organic, const std::string& network,
                  const std::string& adgroup);
    static void onIosResult(const std::string& adid, bool is_organic, const std::string& network,
                            const std::string& adgroup);

    HandlerSlot<std::string, bool, std::string, std::string> result;

  private:
    friend class LatestInstance<SDKCallbackListener>;
    explicit SDKCallbackListener(ResultDelegate first);
};

class GetGoldCashOutListener final : public java::Proxy,
                                     public LatestInstance<GetGoldCashOutListener> {
  public:
    using ResultDelegate = HandlerSlot<std::vector<CashOutData>>::Handler;

    static std::shared_ptr<GetGoldCashOutListener> New(ResultDelegate rd = {});
    // `result` is the text of a JSON array of options; anything else throws, and no
    // handler runs.
    void onResult(const std::string& result);
    static void onIosResult(const std::string& result);

    HandlerSlot<std::vector<CashOutData>> rd;

  private:
    friend class LatestInstance<GetGoldCashOutListener>;
    explicit GetGoldCashOutListener(ResultDelegate first);
};

class CashoutCallbackListener final : public java::Proxy,
                                      public LatestInstance<CashoutCallbackListener> {
  public:
    using ResultDelegate = HandlerSlot<bool>::Handler;

    static std::shared_ptr<CashoutCallbackListener> New(ResultDelegate result = {});
    void onResult(bool isok);
    static void onIosResult(bool isok);

    HandlerSlot<bool> result;

  private:
    friend class LatestInstance<CashoutCallbackListener>;
    explicit CashoutCallbackListener(ResultDelegate first);
};

// Implements "OnRewardListener" (reward without revenue) when made with a
// ResultDelegate, "OnRewardRevListener" when made with a ResultDelegateReward.
class OnRewardListener final : public java::Proxy, public LatestInstance<OnRewardListener> {
  public:
    using ResultDelegate = HandlerSlot<>::Handler;
    using ResultDelegateReward = HandlerSlot<double>::Handler;

    static std::shared_ptr<OnRewardListener> New(ResultDelegate result);
    static std::shared_ptr<OnRewardListener> New(ResultDelegateReward result);
    void onReward();
    void onReward(double revenue);
    // onReward() when `result` has handlers, then onReward(0) when `resultReward` has.
    static void onIosResult();

    HandlerSlot<> result;
    HandlerSlot<double> resultReward;

  private:
    friend class LatestInstance<OnRewardListener>;
    explicit OnRewardListener(ResultDelegate first);
    explicit OnRewardListener(ResultDelegateReward first);
};

class OnIntersListener final : public java::Proxy, public LatestInstance<OnIntersListener> {
  public:
    using ResultDelegate = HandlerSlot<>::Handler;

    static std::shared_ptr<OnIntersListener> New(ResultDelegate result = {});
    void onClosed();
    static void onIosResult();

    HandlerSlot<> result;

  private:
    friend class LatestInstance<OnIntersListener>;
    explicit OnIntersListener(ResultDelegate first);
};

class OnOfferwallListener final : public java::Proxy {
  public:
    using ClosedDelegate = HandlerSlot<>::Handler;

    static std::shared_ptr<OnOfferwallListener> New(ClosedDelegate onClosed = {});
    void onClosed();

    HandlerSlot<> callbackClosed;

  private:
    explicit OnOfferwallListener(ClosedDelegate first);
};

class OnGetOfferwallListener final : public java::Proxy {
  public:
    using CreditedDelegate = HandlerSlot<std::int32_t>::Handler;

    static std::shared_ptr<OnGetOfferwallListener> New(CreditedDelegate onCredited = {});
    void onCredited(std::int32_t credits);

    HandlerSlot<std::int32_t> callbackCredited;

  private:
    explicit OnGetOfferwallListener(CreditedDelegate first);
};

class OnPayListener final : public java::Proxy {
  public:
    using onPayedDelegate = HandlerSlot<std::string, std::string>::Handler;
    using onErrorDelegate = HandlerSlot<std::int32_t, std::string>::Handler;

    static std::shared_ptr<OnPayListener> New(onPayedDelegate onPayed = {},
                                              onErrorDelegate onError = {});
    void onPayed(const std::string& orderCode, const std::string& productId);
    void onError(std::int32_t errorCode, const std::string& errorMsg);

    HandlerSlot<std::string, std::string> callbackOnPayed;
    HandlerSlot<std::int32_t, std::string> callbackOnError;

  private:
    OnPayListener(onPayedDelegate payed, onErrorDelegate error);
};

}  // namespace ZendroSDK
