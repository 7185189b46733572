#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/java/SdkSimulatorConfig.h"

namespace {

using java::SdkSimulatorConfig;
using ::testing::HasSubstr;

TEST(SdkSimulatorConfigTest, ReadsEveryMemberWithJavaTypedArguments) {
    const SdkSimulatorConfig config = SdkSimulatorConfig::Parse(R"({
        "thread": "main",
        "delay_ms": 20,
        "queries": {"InterstitialIsReady": true, "RewardAdIsReady": false},
        "answers": {
            "init": {"callback": "onResult", "args": ["adid-1", true, "organic", "group-a"]},
            "ShowRewardVideoAd": {"callback": "onReward"},
            "GetOfferwall": {"callback": "onCredited", "args": [5, 2.5, 3000000000]}
        },
        "record": "sdk-calls.jsonl"
    })",
                                                                "sdk.json");
    EXPECT_EQ(config.thread, SdkSimulatorConfig::AnswerThread::Main);
    EXPECT_EQ(config.delay.count(), 20);
    EXPECT_EQ(config.queries.at("InterstitialIsReady"), true);
    EXPECT_EQ(config.queries.at("RewardAdIsReady"), false);
    EXPECT_EQ(config.record, "sdk-calls.jsonl");
    ASSERT_EQ(config.answers.size(), 3u);
    const auto& init = config.answers.at("init");
    EXPECT_EQ(init.callback, "onResult");
    EXPECT_EQ(init.args,
              (std::vector<java::Value>{std::string("adid-1"), true, std::string("organic"),
                                        std::string("group-a")}));
    EXPECT_TRUE(config.answers.at("ShowRewardVideoAd").args.empty());
    // Whole numbers that fit a Java int are ints; the others are doubles.
    EXPECT_EQ(config.answers.at("GetOfferwall").args,
              (std::vector<java::Value>{std::int32_t{5}, 2.5, 3000000000.0}));
}

TEST(SdkSimulatorConfigTest, AnEmptyObjectAnswersNothingOnTheSdkThread) {
    const SdkSimulatorConfig config = SdkSimulatorConfig::Parse("{}", "sdk.json");
    EXPECT_EQ(config.thread, SdkSimulatorConfig::AnswerThread::Sdk);
    EXPECT_EQ(config.delay.count(), 0);
    EXPECT_TRUE(config.answers.empty());
    EXPECT_TRUE(config.queries.empty());
    EXPECT_TRUE(config.record.empty());
}

TEST(SdkSimulatorConfigTest, TheDefaultAnswersEveryListenerMethod) {
    const SdkSimulatorConfig config = SdkSimulatorConfig::Default();
    for (const std::string& method : SdkSimulatorConfig::AnswerableMethods())
        EXPECT_TRUE(config.answers.contains(method)) << method;
    EXPECT_EQ(config.thread, SdkSimulatorConfig::AnswerThread::Main);
}

TEST(SdkSimulatorConfigTest, ABadFileIsAnErrorNamingTheFileAndTheMember) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"", "sdk.json: is not JSON text"},
        {"{\"thread\": ", "sdk.json: is not JSON text"},
        {"[]", "sdk.json: the file must be an object"},
        {R"({"threads": "sdk"})", "sdk.json: /threads is not a member"},
        {R"({"thread": "worker"})", "sdk.json: /thread must be \"sdk\" or \"main\""},
        {R"({"delay_ms": -1})", "sdk.json: /delay_ms must be a whole number"},
        {R"({"delay_ms": 1.5})", "sdk.json: /delay_ms must be a whole number"},
        {R"({"delay_ms": 3600001})", "sdk.json: /delay_ms must be a whole number"},
        {R"({"queries": {"IsReady": true}})", "sdk.json: /queries/IsReady is not a member"},
        {R"({"queries": {"RewardAdIsReady": 1}})",
         "sdk.json: /queries/RewardAdIsReady must be true or false"},
        {R"({"answers": []})", "sdk.json: /answers must be an object"},
        {R"({"answers": {"Init": {"callback": "onResult"}}})",
         "sdk.json: /answers/Init is not a member"},
        {R"({"answers": {"Pay": {"callbak": "onPayed"}}})",
         "sdk.json: /answers/Pay/callbak is not a member"},
        {R"({"answers": {"Pay": {"args": []}}})", "sdk.json: /answers/Pay/callback must be"},
        {R"({"answers": {"Pay": {"callback": ""}}})", "sdk.json: /answers/Pay/callback must be"},
        {R"({"answers": {"Pay": {"callback": "onPayed", "args": "x"}}})",
         "sdk.json: /answers/Pay/args must be an array"},
        {R"({"answers": {"Pay": {"callback": "onPayed", "args": ["a", null]}}})",
         "sdk.json: /answers/Pay/args/1 must be a string, a boolean or a number"},
        {R"({"record": 3})", "sdk.json: /record must be a file name"},
        {R"({"record": "../calls.jsonl"})", "sdk.json: /record must stay below the persistent"},
        {R"({"record": "logs/../../calls.jsonl"})", "sdk.json: /record must stay below"},
        {R"({"record": "logs/../calls.jsonl"})", "sdk.json: /record must stay below"},
        {R"({"record": "/tmp/calls.jsonl"})", "sdk.json: /record must stay below"},
        {R"({"record": "//tmp/calls.jsonl"})", "sdk.json: /record must stay below"},
    };
    for (const Case& c : cases) {
        try {
            SdkSimulatorConfig::Parse(c.text, "sdk.json");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const java::SdkConfigError& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.error)) << c.text;
        }
    }
}

TEST(SdkSimulatorConfigTest, AMissingFileIsAnErrorNamingIt) {
    try {
        SdkSimulatorConfig::Load("/nonexistent/sdk.json");
        FAIL() << "loaded";
    } catch (const java::SdkConfigError& error) {
        EXPECT_STREQ(error.what(), "/nonexistent/sdk.json: cannot be read");
    }
}

}  // namespace
