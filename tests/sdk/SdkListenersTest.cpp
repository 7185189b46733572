// The listener proxies: handler slots, the order of handlers and log lines, the latest
// instance and its static entry points, the cash-out list, and slots changed from threads.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/TesselDebug.h"
#include "sdk/SdkListeners.h"
#include "tests/support/LogCapture.h"

namespace Tessel::testing {
namespace {

using namespace ZendroSDK;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Calls the listener proxies as Java would, through Invoke, and also directly and through their
// static entry points, and follows the effects in the captured log. A listener keeps its handlers
// in slots; a callback runs the slot's handlers in the order they were added and then, for most
// listeners, writes its own line. Since the handlers made by Logs write to the same log, one list
// of messages shows the whole order. The last test changes a slot from several threads while
// another runs it.
class SdkListenersTest : public ::testing::Test {
  protected:
    // A handler that logs "<name>" so its place among the listener's lines shows.
    template <class... Args>
    static engine::Callback<void(Args...)> Logs(std::string name) {
        // The name is captured by value, since the callback outlives this call. Each call makes a
        // distinct callback, even for the same name, which matters when a handler is removed.
        return engine::Callback<void(Args...)>([name](Args...) { TesselDebug::Log(name); });
    }

    LogCapture log_;
};

TEST_F(SdkListenersTest, CallbacksThroughTheProxyRunHandlersInOrderThenLog) {
    struct Case {
        std::shared_ptr<java::Proxy> listener;
        std::string interfaceName;
        std::string method;
        std::vector<java::Value> args;
        std::vector<std::string> log;
    };
    // New puts its handler in the slot first, so "h1" runs before the "h2" added afterwards.
    auto init = SDKCallbackListener::New(Logs<std::string, bool, std::string, std::string>("h1"));
    init->result.Add(Logs<std::string, bool, std::string, std::string>("h2"));
    auto interstitial = OnIntersListener::New(Logs<>("h1"));
    // One listener with two slots, used for two cases below: each callback must run its own
    // handler and leave the other alone.
    auto pay = OnPayListener::New(Logs<std::string, std::string>("payed"),
                                  Logs<std::int32_t, std::string>("error"));
    // The Java interface does not always match the C++ class: OnIntersListener implements
    // OnInterstitialListener, and OnRewardListener implements OnRewardRevListener when its handler
    // takes a double. The offerwall listener writes no line of its own, and several of the lines
    // end in a space.
    const Case cases[] = {
        {init,
         "ZendroBridgeListener",
         "onResult",
         {std::string("id"), false, std::string("net"), std::string("grp")},
         {"h1", "h2", "SDKCallbackListener_onResult: is_organic=False"}},
        {CashoutCallbackListener::New(Logs<bool>("h")),
         "ZendroCashoutListener",
         "onResult",
         {true},
         {"h", "CashoutCallbackListener_onResult: isok=True"}},
        {OnRewardListener::New(Logs<>("h")),
         "OnRewardListener",
         "onReward",
         {},
         {"h", "OnRewardListener_onReward "}},
        {OnRewardListener::New(Logs<double>("h")),
         "OnRewardRevListener",
         "onReward",
         {0.25},
         {"h", "OnRewardListener_onReward: 0.25"}},
        {interstitial,
         "OnInterstitialListener",
         "onClosed",
         {},
         {"h1", "OnIntersListener_onClosed "}},
        {OnOfferwallListener::New(Logs<>("h")), "OnOfferwallListener", "onClosed", {}, {"h"}},
        {OnGetOfferwallListener::New(Logs<std::int32_t>("h")),
         "OnGetOfferwallListener",
         "onCredited",
         {std::int32_t{5}},
         {"h", "OnGetOfferwallListener_onCredited "}},
        {pay,
         "OnPayListener",
         "onPayed",
         {std::string("o"), std::string("p")},
         {"payed", "OnPayListener_onPayed "}},
        {pay,
         "OnPayListener",
         "onError",
         {std::int32_t{3}, std::string("refused")},
         {"error", "OnPayListener_onError "}},
    };
    for (const Case& c : cases) {
        // Each case is compared with the complete log, so lines from the previous case have to go
        // first.
        log_.Clear();
        EXPECT_EQ(c.listener->interfaceName(), "com.zendro.sdk.ZendroBridge$" + c.interfaceName);
        c.listener->Invoke(c.method, c.args);
        EXPECT_EQ(log_.messages(), c.log) << c.interfaceName << "." << c.method;
    }
}

TEST_F(SdkListenersTest, HandlersReceiveTheCallbacksValues) {
    std::string seen;
    auto init = SDKCallbackListener::New(
        [&](std::string adid, bool organic, std::string network, std::string adgroup) {
            seen = adid + "," + (organic ? "organic" : "paid") + "," + network + "," + adgroup;
        });
    init->onResult("adid-1", true, "net", "grp");
    EXPECT_EQ(seen, "adid-1,organic,net,grp");

    // The first slot gets an empty delegate, which does not keep the error handler from running.
    auto pay = OnPayListener::New(OnPayListener::onPayedDelegate(),
                                  [&](std::int32_t code, std::string message) {
                                      seen = std::to_string(code) + ":" + message;
                                  });
    pay->onError(402, "refused");
    EXPECT_EQ(seen, "402:refused");
}

TEST_F(SdkListenersTest, TheRevenueListenerImplementsTheRevenueInterfaceOnly) {
    auto listener =
        OnRewardListener::New(OnRewardListener::ResultDelegateReward(Logs<double>("h")));
    EXPECT_EQ(listener->interfaceName(), "com.zendro.sdk.ZendroBridge$OnRewardRevListener");
    // A handler taking a double goes into resultReward, so the plain slot stays empty.
    EXPECT_TRUE(listener->result.empty());
    // The revenue interface's onReward takes a value, so a call without arguments is refused.
    EXPECT_THROW(listener->Invoke("onReward", {}), java::JavaException);
    listener->onReward();  // its result slot is empty: only the log line
    EXPECT_THAT(log_.messages(), ElementsAre("OnRewardListener_onReward "));
}

TEST_F(SdkListenersTest, RemovingTheOnlyHandlerLeavesOnlyTheLogLine) {
    // Kept in a variable because Remove needs the same callback that was added; an equal-looking
    // new one does not match.
    const CashoutCallbackListener::ResultDelegate handler = Logs<bool>("h");
    auto listener = CashoutCallbackListener::New(handler);
    listener->result.Add(Logs<bool>("other"));
    listener->result.Remove(Logs<bool>("other"));  // a different callback: nothing removed
    listener->result.Remove(handler);
    listener->onResult(false);
    EXPECT_THAT(log_.messages(),
                ElementsAre("other", "CashoutCallbackListener_onResult: isok=False"));
}

TEST_F(SdkListenersTest, AFailingHandlerStopsTheCallbackBeforeItsLogLine) {
    // The exception passes through onClosed to the caller, so neither the handler added after this
    // one nor the listener's log line is reached.
    auto listener = OnIntersListener::New([] { throw std::runtime_error("handler failed"); });
    listener->result.Add(Logs<>("later"));
    EXPECT_THROW(listener->onClosed(), std::runtime_error);
    EXPECT_THAT(log_.messages(), IsEmpty());
}

TEST_F(SdkListenersTest, TheLatestInstanceAnswersTheStaticEntryPoints) {
    auto first = OnIntersListener::New(Logs<>("first"));
    auto second = OnIntersListener::New(Logs<>("second"));
    // Each New replaces the instance that the static entry points use, even while the earlier
    // listener is still alive.
    EXPECT_EQ(OnIntersListener::instance(), second);
    OnIntersListener::onIosResult();
    EXPECT_THAT(log_.messages(), ElementsAre("second", "OnIntersListener_onClosed "));

    log_.Clear();
    // The returned pointer is dropped at once, so the next line works only because the class
    // itself holds on to its latest instance.
    SDKCallbackListener::New(Logs<std::string, bool, std::string, std::string>("init"));
    SDKCallbackListener::onIosResult("a", true, "n", "g");
    CashoutCallbackListener::New(Logs<bool>("cashout"));
    CashoutCallbackListener::onIosResult(true);
    GetGoldCashOutListener::New(Logs<std::vector<CashOutData>>("list"));
    // This entry point takes the list as JSON text, and the listener adds no log line after its
    // handler.
    GetGoldCashOutListener::onIosResult("[]");
    EXPECT_THAT(log_.messages(),
                ElementsAre("init", "SDKCallbackListener_onResult: is_organic=True", "cashout",
                            "CashoutCallbackListener_onResult: isok=True", "list"));
}

TEST_F(SdkListenersTest, RewardStaticEntryRunsBothFormsThatHaveHandlers) {
    auto listener = OnRewardListener::New(Logs<>("plain"));
    // With no revenue handler the revenue form is skipped completely, including its log line.
    OnRewardListener::onIosResult();
    EXPECT_THAT(log_.messages(), ElementsAre("plain", "OnRewardListener_onReward "));

    log_.Clear();
    // Now one listener has both slots filled. The static entry has no revenue to pass on, so the
    // second form receives 0.
    listener->resultReward.Add(Logs<double>("revenue"));
    OnRewardListener::onIosResult();
    EXPECT_THAT(log_.messages(), ElementsAre("plain", "OnRewardListener_onReward ", "revenue",
                                             "OnRewardListener_onReward: 0"));
}

TEST_F(SdkListenersTest, TheCashOutListIsReadInOrderAndBadTextRunsNoHandler) {
    std::vector<CashOutData> received;
    int runs = 0;
    auto listener = GetGoldCashOutListener::New([&](std::vector<CashOutData> list) {
        received = std::move(list);
        ++runs;
    });
    // The two literals join into one array. The second record shows that a whole number is
    // accepted for amount and that an unknown member is ignored.
    listener->onResult(
        R"([{"country":"US","abbr":"$","amount":1.5,"gold":100,"days":1,"watch":3},)"
        R"({"country":"BR","abbr":"R$","amount":2,"gold":250,"days":7,"watch":10,"extra":1}])");
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].country, "US");
    EXPECT_EQ(received[0].amount, 1.5);
    EXPECT_EQ(received[0].watch, 3);
    EXPECT_EQ(received[1].abbr, "R$");
    EXPECT_EQ(received[1].gold, 250);
    EXPECT_EQ(received[1].days, 7);

    // An empty list is still a valid answer and runs the handler, which brings runs to 2.
    listener->onResult("[]");
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(runs, 2);

    // Covers broken JSON, values that are not arrays, an element that is not a record and a
    // fraction for the whole number gold. Each throws before the handler is called, so runs stays
    // at 2.
    for (const char* bad :
         {"", "{}", R"({"country":"US"})", "[1,", "[1]", "not json", R"([{"gold":1.5}])"}) {
        EXPECT_ANY_THROW(listener->onResult(bad)) << bad;
    }
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(log_.messages().empty());
}

// Threads add and remove handlers of one slot while another runs it: every change is
// kept (none lost to a race) and every run sees a whole list.
TEST_F(SdkListenersTest, ConcurrentAddsAndRemovesAreNeverLost) {
    auto listener = OnGetOfferwallListener::New();
    constexpr int kThreads = 4;
    constexpr int kPerThread = 200;
    std::atomic<int> calls{0};
    // Built before any thread starts and only read afterwards, so the threads can share it without
    // a lock. Keeping the callbacks also lets a thread remove exactly what it added.
    std::vector<std::vector<OnGetOfferwallListener::CreditedDelegate>> handlers(kThreads);
    for (auto& own : handlers) {
        for (int i = 0; i < kPerThread; ++i)
            own.emplace_back([&calls](std::int32_t) { calls.fetch_add(1); });
    }
    std::atomic<bool> done{false};
    // Runs the slot without pause while it changes. The calls counted here depend on timing and
    // are thrown away below.
    std::thread runner([&] {
        while (!done.load())
            listener->callbackCredited.Run(1);
    });
    std::vector<std::thread> changers;
    for (int t = 0; t < kThreads; ++t) {
        changers.emplace_back([&, t] {
            for (const auto& handler : handlers[t])
                listener->callbackCredited.Add(handler);
            // Removes the handlers at 0, 2 and so on up to 198, which is 100 of the thread's 200.
            for (int i = 0; i < kPerThread; i += 2)
                listener->callbackCredited.Remove(handlers[t][i]);
        });
    }
    for (std::thread& changer : changers)
        changer.join();
    // Set only after the changing threads have finished, so the runner overlaps with all their
    // work. It has to be joined before calls is reset, or a late run would still add to the count.
    done = true;
    runner.join();

    calls = 0;
    listener->callbackCredited.Run(1);
    // Each handler left adds one, so a single run gives 4 * 200 / 2 = 400. A lost add would lower
    // the number and a lost remove would raise it.
    EXPECT_EQ(calls.load(), kThreads * kPerThread / 2);
}

}  // namespace
}  // namespace Tessel::testing
