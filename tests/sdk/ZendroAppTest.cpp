// The SDK facade against a recording stand-in for the SDK's Java class.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "platform/java/JavaValue.h"
#include "sdk/ZendroApp.h"
#include "tests/sdk/RecordingBridge.h"
#include "tests/support/LogCapture.h"

namespace Tessel::testing {
namespace {

using namespace ZendroSDK;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Calls the facade's static operations and checks the Java call each one makes: method, argument
// types, values and expected return type. The fixture registers a recorder as the SDK's class, so
// an operation ends in that recorder and the test reads the call back from it. Tests that loop
// over cases install a new recorder each time, because OnlyCall expects exactly one call. The log
// is captured as well, to check which operations write a line and what it leaves out. A separate
// test checks the format of generated order numbers.
class ZendroAppTest : public ::testing::Test {
  protected:
    // The registry holds the recorder until it is replaced or removed, so it is taken out here to
    // keep it from later tests.
    void TearDown() override { java::JavaClass::Register(RecordingBridge::kClassName, nullptr); }

    // Installed while the fixture is constructed, so it is in place before the test body runs.
    std::shared_ptr<RecordingBridge> bridge_ = RecordingBridge::Install();
    LogCapture log_;
};

TEST_F(ZendroAppTest, EachOperationCallsItsJavaMethodWithItsJavaTypes) {
    const std::string listenerPrefix = "com.zendro.sdk.ZendroBridge$";
    // The operation is stored as a function so that it runs inside the loop, after the recorder
    // for its case is in place.
    struct Case {
        std::function<void()> operation;
        std::string method;
        std::string signature;
        java::ReturnType result = java::ReturnType::Void;
    };
    // Java tells methods apart by their argument types, so the signature matters as much as the
    // name. The three Init forms all go to the one Java method "init", with their different
    // records sent as a single String.
    const Case cases[] = {
        {[] { ZendroApp::Init(ZendroConfig(), SDKCallbackListener::New()); }, "init",
         "(String, " + listenerPrefix + "ZendroBridgeListener)"},
        {[] { ZendroApp::InitByMAX(ZendroConfigMAX(), SDKCallbackListener::New()); }, "init",
         "(String, " + listenerPrefix + "ZendroBridgeListener)"},
        {[] { ZendroApp::InitByIS(ZendroConfigIS(), SDKCallbackListener::New()); }, "init",
         "(String, " + listenerPrefix + "ZendroBridgeListener)"},
        {[] { ZendroApp::LevelEvent("stage-1", EventValue::ENTER); }, "Event",
         "(String, String, String)"},
        {[] { ZendroApp::CustomEvent("name", "value"); }, "Event", "(String, String, String)"},
        {[] { ZendroApp::Cashout(CashOutData(), 1, 2, 3, 4.5, CashoutCallbackListener::New()); },
         "CashOut", "(String, int, int, int, double, " + listenerPrefix + "ZendroCashoutListener)"},
        {[] { ZendroApp::GetGoldCashOut(GetGoldCashOutListener::New()); }, "GetGoldCashOut",
         "(" + listenerPrefix + "OnGetGoldCashOutListener)"},
        {[] {
             // The empty delegate is given its type to choose the form without revenue; a delegate
             // taking a double would make the listener implement OnRewardRevListener instead.
             ZendroApp::ShowRewardVideoAd(
                 OnRewardListener::New(OnRewardListener::ResultDelegate()));
         },
         "ShowRewardVideoAd", "(" + listenerPrefix + "OnRewardListener)"},
        {[] { ZendroApp::ShowInterstitialAd(OnIntersListener::New()); }, "ShowInterstitialAd",
         "(" + listenerPrefix + "OnInterstitialListener)"},
        {[] { ZendroApp::InterstitialIsReady(); }, "InterstitialIsReady", "()",
         java::ReturnType::Boolean},
        {[] { ZendroApp::RewardAdIsReady(); }, "RewardAdIsReady", "()", java::ReturnType::Boolean},
        {[] { ZendroApp::showMediationDebugger(); }, "showMediationDebugger", "()"},
        {[] { ZendroApp::ShowOfferwall(OfferWallType::Tapjoy, OnOfferwallListener::New()); },
         "ShowOfferwall", "(int, " + listenerPrefix + "OnOfferwallListener)"},
        {[] { ZendroApp::GetOfferwall(OfferWallType::Ironsource, OnGetOfferwallListener::New()); },
         "GetOfferwall", "(int, " + listenerPrefix + "OnGetOfferwallListener)"},
        {[] { ZendroApp::Pay(Order(), OnPayListener::New()); }, "Pay",
         "(String, " + listenerPrefix + "OnPayListener)"},
        {[] {
             ZendroApp::Vibrator({0, 100, 50, 100});
         },
         "Vibrator", "(long[])"},
    };
    for (const Case& c : cases) {
        // Registering replaces the previous recorder, so calls from earlier cases are not counted.
        bridge_ = RecordingBridge::Install();
        c.operation();
        const RecordedCall call = bridge_->OnlyCall();
        EXPECT_EQ(call.method, c.method);
        EXPECT_EQ(java::SignatureOf(call.args), c.signature) << c.method;
        // The return type is part of the request to Java: Boolean for the two queries and Void for
        // the others.
        EXPECT_EQ(call.result, c.result) << c.method;
    }
}

TEST_F(ZendroAppTest, EventsSendTheirKindAndTheValueByName) {
    ZendroApp::LevelEvent("stage-3", EventValue::PASS);
    ZendroApp::LevelEvent("stage-3", EventValue::FAIL);
    ZendroApp::CustomEvent("shop", "opened");
    const auto calls = bridge_->calls();
    ASSERT_EQ(calls.size(), 3u);
    // Comparing whole values checks the type of each argument as well as its content.
    EXPECT_EQ(calls[0].args, (std::vector<java::Value>{std::string("LEVEL"), std::string("stage-3"),
                                                       std::string("PASS")}));
    EXPECT_EQ(StringArg(calls[1].args[2]), "FAIL");
    EXPECT_EQ(calls[2].args, (std::vector<java::Value>{std::string("CUSTOM"), std::string("shop"),
                                                       std::string("opened")}));
    // Events write nothing to the log.
    EXPECT_TRUE(log_.messages().empty());
}

TEST_F(ZendroAppTest, OfferwallTypesGoAsTheirNumbers) {
    ZendroApp::ShowOfferwall(OfferWallType::Tapjoy, OnOfferwallListener::New());
    ZendroApp::GetOfferwall(OfferWallType::Ironsource, OnGetOfferwallListener::New());
    const auto calls = bridge_->calls();
    ASSERT_EQ(calls.size(), 2u);
    // Java receives the enumerator's number, so reordering OfferWallType would change what is
    // sent. Tapjoy goes as 1 and Ironsource as 0.
    EXPECT_EQ(calls[0].args[0], java::Value(std::int32_t{1}));
    EXPECT_EQ(calls[1].args[0], java::Value(std::int32_t{0}));
}

TEST_F(ZendroAppTest, RecordsGoAsJsonWithEveryFieldInDeclaredOrder) {
    struct Case {
        std::function<void()> operation;
        std::string json;
    };
    // A different letter for each constructor argument shows which field it lands in. The JSON is
    // compared as text, so the order and exact spelling of the keys, "rewordvideo" included, are
    // part of the check.
    const Case cases[] = {
        {[] {
             ZendroApp::InitByIS(ZendroConfigIS("a", "b", "c", "d", "e"),
                                 SDKCallbackListener::New());
         },
         R"({"adjust_token":"a","event_adv_token":"b","event_active_token":"c","appkey":"d","tapjoy_sdkkey":"e","tapjoy_offerwall":""})"},
        {[] {
             // The constructor has no argument for tapjoy_offerwall, so "g" goes to tapjoy_sdkkey
             // and "h" skips ahead to ironsource_appkey.
             ZendroApp::InitByMAX(ZendroConfigMAX("a", "b", "c", "d", "e", "f", "g", "h"),
                                  SDKCallbackListener::New());
         },
         R"({"adjust_token":"a","event_adv_token":"b","event_active_token":"c","appkey":"d","rewordvideo":"e","interstitial":"f","tapjoy_sdkkey":"g","tapjoy_offerwall":"","ironsource_appkey":"h"})"},
        {[] {
             ZendroConfig config("a", "b", "c", "d", "e", "f", "g", "h", "i");
             // This field can only be filled after construction, and it keeps its place between
             // the Tapjoy key and the ironSource key.
             config.tapjoy_offerwall = "set";
             ZendroApp::Init(config, SDKCallbackListener::New());
         },
         R"({"adjust_token":"a","event_adv_token":"b","event_active_token":"c","topon_appid":"d","topon_appkey":"e","topon_rewordvideo":"f","topon_interstitial":"g","tapjoy_sdkkey":"h","tapjoy_offerwall":"set","ironsource_appkey":"i"})"},
        {[] { ZendroApp::Pay(Order(), OnPayListener::New()); },
         R"({"productId":"","devOrderCode":"","serverName":"","user":"","devParams":""})"},
        {[] { ZendroApp::Pay(Order("gem", "o-1", "s1", "u7", "x=1"), OnPayListener::New()); },
         R"({"productId":"gem","devOrderCode":"o-1","serverName":"s1","user":"u7","devParams":"x=1"})"},
    };
    for (const Case& c : cases) {
        // A new recorder for each case, since OnlyCall fails if it finds an earlier call.
        bridge_ = RecordingBridge::Install();
        c.operation();
        EXPECT_EQ(StringArg(bridge_->OnlyCall().args.at(0)), c.json);
    }
}

TEST_F(ZendroAppTest, CashoutSendsTheCallersValuesBesideTheRecordAndLogsTheAmount) {
    CashOutData data;
    data.country = "US";
    data.abbr = "$";
    data.amount = 1.5;
    data.gold = 100;
    data.days = 1;
    data.watch = 3;
    // The numbers differ from those in the record, so a value taken from the wrong place would
    // show. For example, the record has gold 100 and amount 1.5, while the separate arguments are
    // 7, 8, 9 and 2.25.
    ZendroApp::Cashout(data, 7, 8, 9, 2.25, CashoutCallbackListener::New());
    const RecordedCall call = bridge_->OnlyCall();
    ASSERT_EQ(call.args.size(), 6u);
    EXPECT_EQ(StringArg(call.args[0]),
              R"({"country":"US","abbr":"$","amount":1.5,"gold":100,"days":1,"watch":3})");
    EXPECT_EQ(call.args[1], java::Value(std::int32_t{7}));
    EXPECT_EQ(call.args[2], java::Value(std::int32_t{8}));
    EXPECT_EQ(call.args[3], java::Value(std::int32_t{9}));
    EXPECT_EQ(call.args[4], java::Value(2.25));
    // The logged amount is the separate argument, not the record's 1.5.
    EXPECT_THAT(log_.messages(), ElementsAre("ZendroApp_CashOut: 2.25"));
}

TEST_F(ZendroAppTest, StartingTheSdkLogsOneLineWithoutTheStartValues) {
    ZendroApp::InitByIS(ZendroConfigIS("tok123456789", "adv123", "act123", "key12345", ""),
                        SDKCallbackListener::New());
    const auto messages = log_.messages();
    // Has to hold before messages[0] is read.
    ASSERT_EQ(messages.size(), 1u);
    // The line has the same prefix whichever Init form was called.
    EXPECT_THAT(messages[0], StartsWith("ZendroApp_Init: "));
    for (const char* secret : {"tok123456789", "adv123", "act123", "key12345"})
        EXPECT_THAT(messages[0], Not(HasSubstr(secret)));
}

TEST_F(ZendroAppTest, VibratorSendsTheWholeArrayAsOneLongArray) {
    ZendroApp::Vibrator({0, 100, 50, 100});
    const RecordedCall call = bridge_->OnlyCall();
    ASSERT_EQ(call.args.size(), 1u);
    // The four numbers travel as one argument of 64-bit integers, which matches Java's long[], and
    // not as four separate arguments.
    EXPECT_EQ(call.args[0], java::Value(std::vector<std::int64_t>{0, 100, 50, 100}));
}

TEST_F(ZendroAppTest, QueriesReturnTheJavaBooleanAndAppReviewCallsNothing) {
    // The recorder gives the same answer to every query, so it is switched between the two calls
    // to show that both values come through.
    bridge_->queryResult = false;
    EXPECT_FALSE(ZendroApp::InterstitialIsReady());
    bridge_->queryResult = true;
    EXPECT_TRUE(ZendroApp::RewardAdIsReady());
    // The queries above are already recorded, so the count is compared with its earlier value and
    // not with zero.
    const std::size_t before = bridge_->calls().size();
    ZendroApp::AppReview();
    EXPECT_EQ(bridge_->calls().size(), before);
}

TEST_F(ZendroAppTest, AMissingSdkClassReachesTheCallerUnchanged) {
    // Removes the recorder that the fixture installed, so the class can no longer be found.
    java::JavaClass::Register(RecordingBridge::kClassName, nullptr);
    EXPECT_THROW(
        ZendroApp::ShowRewardVideoAd(OnRewardListener::New(OnRewardListener::ResultDelegate())),
        java::JavaException);
    EXPECT_THROW(ZendroApp::InitByIS(ZendroConfigIS(), SDKCallbackListener::New()),
                 java::JavaException);
    // InitByIS writes its line only once the Java call has gone through, so a failed start leaves
    // the log empty.
    EXPECT_TRUE(log_.messages().empty());
}

// Ticks of the local time (18 digits now), then 0..9998 without leading zeros.
TEST(GenerateOrderNoTest, IsTheLocalTicksThenASmallRandomNumber) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // A tick is 100 nanoseconds, so a second has 10,000,000, and the constant is the tick count at
    // the Unix epoch. tm_gmtoff is the local offset from UTC in seconds. One hour east at time 0
    // gives 621355968000000000 + 3600 * 10000000 = 621356004000000000.
    const std::int64_t expectedTicks =
        621'355'968'000'000'000 + (static_cast<std::int64_t>(now) + local.tm_gmtoff) * 10'000'000;
    // Repeated because the last part is random and a single number would seldom come near its
    // limits.
    for (int i = 0; i < 200; ++i) {
        const std::string number = ZendroApp::GenerateOrderNo();
        // 18 digits of ticks plus one to four random digits give 19 to 22.
        ASSERT_GE(number.size(), 19u) << number;
        ASSERT_LE(number.size(), 22u) << number;
        ASSERT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << number;
        // The random part varies in length and has no separator, so the number can only be split
        // by the fixed 18 digits of the ticks.
        const std::string ticks = number.substr(0, 18);
        const std::string random = number.substr(18);
        // Allows 60 seconds either way, since the expected time is taken once before the loop. A
        // double cannot hold every tick at this size, but the rounding is tiny beside 600,000,000
        // ticks.
        EXPECT_NEAR(static_cast<double>(std::stoll(ticks)), static_cast<double>(expectedTicks),
                    60.0 * 10'000'000)
            << number;
        // A lone "0" is valid, while something like "07" would mean that the number had been
        // padded.
        EXPECT_TRUE(random == "0" || random[0] != '0') << number;
        EXPECT_LE(std::stoi(random), 9998) << number;
    }
}

}  // namespace
}  // namespace Tessel::testing
