// The script-side SDK component end to end: a Lua script adds it, calls actions and
// receives results, through the desktop SDK simulator.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/MainThreadRun.h"
#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/java/SdkSimulator.h"
#include "sdk/SdkStartValues.h"
#include "tests/host/HostTest.h"
#include "tests/scripts/ScriptFixtures.h"
#include "tests/sdk/RecordingBridge.h"

namespace Tessel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Drives the SDK component from Lua in a running host and checks what comes back to the script,
// what reaches the Java side and what is logged. SetUp adds the component as the Lua global sdk,
// with a receiver that appends each delivered result to the global results. A test usually calls
// Simulate, makes calls through Lua, advances frames and then reads Results or Recorded. The host
// has to be up before any Lua runs, and the simulator has to be installed before the script calls
// an action.
class ScriptedZendroSdkTest : public HostTest {
  protected:
    void SetUp() override {
        HostTest::SetUp();
        // Set before the host starts. Both paths are the temporary directory, which is where
        // Recorded looks for the simulator's file.
        engine::Application::SetDataPaths(dir_.path().string(), dir_.path().string());
        host_ = StartHost(kPlainLaunch);
        ASSERT_NE(host_->lua(), nullptr) << ::testing::PrintToString(log_.messages());
        // Each entry in results starts with the receiver's name, so a test can tell which table
        // was called. The variables are Lua globals because later chunks run separately and still
        // need them.
        Lua(R"(
            results = {}
            function Receiver(name)
                local t = { name = name }
                t.onSdkCallback = function(self, json)
                    results[#results + 1] = self.name .. " " .. json
                end
                return t
            end
            sdk = Engine.SceneObject.New("Sdk"):AddComponent(Tessel.ScriptedZendroSdk)
            sdk:SetLuaTableCallback(Receiver("game"))
        )");
    }
    void TearDown() override {
        // Null in tests that install no simulator. It is stopped before the host is torn down, so
        // no answer arrives during the teardown.
        if (simulator_)
            simulator_->Stop();
        // The registration is static and would otherwise carry over into the next test.
        java::JavaClass::Register(java::SdkSimulator::kClassName, nullptr);
        HostTest::TearDown();
    }

    // Answers on the main thread (one frame after the call) unless `json` says otherwise;
    // every call goes to "calls.jsonl".
    void Simulate(const std::string& answers, const std::string& more = "") {
        // The text in more holds bare members, without braces or a leading comma. For example,
        // answers "{}" and more "\"queries\": {}" end the object with "answers": {}, "queries":
        // {}}.
        const std::string json = R"({"thread": "main", "record": "calls.jsonl", "answers": )" +
                                 answers + (more.empty() ? "" : ", " + more) + "}";
        // The name "sdk.json" is only passed to the parser along with the text; no such file is
        // written here.
        simulator_ = java::SdkSimulator::Install(java::SdkSimulatorConfig::Parse(json, "sdk.json"));
    }
    void Lua(const std::string& source) { RunLua(host_, source); }
    // Joins the Lua table into one string and splits it again at line breaks, so a result must not
    // contain a raw line break.
    std::vector<std::string> Results() {
        Lua("joined = table.concat(results, '\\n')");
        const std::string joined = Global<std::string>(host_, "joined");
        std::vector<std::string> lines;
        std::size_t from = 0;
        // An empty table joins to an empty string, which has to give no lines rather than one
        // empty line.
        while (!joined.empty() && from <= joined.size()) {
            const std::size_t end = joined.find('\n', from);
            // For "a\nb" the first pass takes "a" and moves from to 2. The second finds no break,
            // so end is npos, the length is huge and substr cuts it to the remaining "b".
            lines.push_back(joined.substr(from, end - from));
            if (end == std::string::npos)
                break;
            from = end + 1;
        }
        return lines;
    }
    std::vector<std::string> Recorded() const {
        // If nothing was recorded the file may not exist. Reading then fails at once and the list
        // is empty, so IsEmpty covers both cases.
        std::ifstream file(dir_.path() / "calls.jsonl");
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);)
            lines.push_back(line);
        return lines;
    }
    static void Frames(int count) {
        for (int i = 0; i < count; ++i)
            Frame();
    }

    // Declared before simulator_, so the directory is removed only after the fixture has let go of
    // the simulator that writes into it.
    TempDir dir_;
    LuaManager* host_ = nullptr;
    std::shared_ptr<java::SdkSimulator> simulator_;
};

TEST_F(ScriptedZendroSdkTest, EachActionsResultReachesTheScriptOneFrameAfterTheAnswer) {
    Simulate(R"({
        "init": {"callback": "onResult", "args": ["adid-1", true, "organic", "group-a"]},
        "CashOut": {"callback": "onResult", "args": [false]},
        "GetGoldCashOut": {"callback": "onResult", "args":
            ["[{\"country\":\"US\",\"abbr\":\"$\",\"amount\":1.5,\"gold\":100,\"days\":1,\"watch\":3}]"]},
        "ShowRewardVideoAd": {"callback": "onReward"},
        "ShowInterstitialAd": {"callback": "onClosed"}})");
    struct Case {
        const char* action;
        const char* params;
        const char* result;
    };
    // Answers are keyed by the Java method and results carry the script's action name, so "init"
    // answers "Init" and "CashOut" answers "Cashout". Callbacks without a value give "data":"",
    // while the cash-out list, sent by Java as text, arrives as a real JSON array.
    const Case cases[] = {
        {"Init", "{}",
         R"({"code":1,"func":"Init","data":{"adid":"adid-1","network":"organic","adgroup":"group-a","is_organic":true}})"},
        {"Cashout",
         R"({"data":{"country":"US","abbr":"$","amount":1.5,"gold":100,"days":1,"watch":3},"gold":100,"days":1,"watch":3,"amount":1.5})",
         R"({"code":1,"func":"Cashout","data":false})"},
        {"GetGoldCashOut", "",
         R"({"code":1,"func":"GetGoldCashOut","data":[{"country":"US","abbr":"$","amount":1.5,"gold":100,"days":1,"watch":3}]})"},
        {"ShowRewardVideoAd", "{}", R"({"code":1,"func":"ShowRewardVideoAd","data":""})"},
        {"ShowInterstitialAd", "{}", R"({"code":1,"func":"ShowInterstitialAd","data":""})"},
    };
    for (const Case& c : cases) {
        // The results are emptied for each case, so one case cannot pass on the result of the one
        // before.
        Lua("results = {}; returned = sdk:CallSDK('" + std::string(c.action) + "', '" + c.params +
            "'); returnedNil = returned == nil");
        EXPECT_TRUE(Global<bool>(host_, "returnedNil")) << c.action;
        Frames(2);  // the simulator answers in the first frame after the call
        // Still empty although the SDK has answered: the result is queued and not sent from inside
        // the listener's callback. The third frame delivers it, which is why other tests wait with
        // Frames(3).
        EXPECT_THAT(Results(), IsEmpty()) << c.action;
        Frame();
        EXPECT_THAT(Results(), ElementsAre(std::string("game ") + c.result)) << c.action;
    }
}

TEST_F(ScriptedZendroSdkTest, InitStartsTheSdkWithTheBuildsStartValuesAndLogsNone) {
    // A recorder takes the simulator's place, so the test can inspect the raw arguments and answer
    // through the listener itself.
    const auto bridge = RecordingBridge::Install();
    Lua("sdk:CallSDK('Init', '{}')");
    const RecordedCall call = bridge->OnlyCall();
    EXPECT_EQ(call.method, "init");
    ASSERT_EQ(call.args.size(), 2u);
    // The comparison covers the order of the members as well as their values.
    EXPECT_EQ(StringArg(call.args[0]),
              std::string(R"({"adjust_token":")") + sdk_start::kAdjustToken +
                  R"(","event_adv_token":")" + sdk_start::kEventAdvToken +
                  R"(","event_active_token":")" + sdk_start::kEventActiveToken + R"(","appkey":")" +
                  sdk_start::kAppKey + R"(","tapjoy_sdkkey":"","tapjoy_offerwall":""})");

    // The SDK answers: the listener's handler logs what the SDK said, never the values.
    const auto listener = ListenerArg(call.args[1]);
    ASSERT_NE(listener, nullptr);
    // The callback passes adid, organic, network and adgroup in that order, while the script's
    // JSON puts is_organic last.
    listener->Invoke("onResult", {std::string("a"), false, std::string("n"), std::string("g")});
    Frames(2);
    EXPECT_THAT(
        Results(),
        ElementsAre(
            R"(game {"code":1,"func":"Init","data":{"adid":"a","network":"n","adgroup":"g","is_organic":false}})"));
    // Checks all messages since the host started, including the line that CallSDK writes for the
    // action.
    for (const auto& message : log_.messages()) {
        for (const char* value : {sdk_start::kAdjustToken, sdk_start::kEventAdvToken,
                                  sdk_start::kEventActiveToken, sdk_start::kAppKey})
            EXPECT_THAT(message, Not(HasSubstr(value)));
    }
    // Other lines may appear between these, and their order is not checked.
    EXPECT_THAT(log_.messages(),
                ::testing::IsSupersetOf({"Result: a", "network: n", "adgroup: g",
                                         "SDKCallbackListener_onResult: is_organic=False"}));
}

TEST_F(ScriptedZendroSdkTest, QueriesReturnAtOnceAndSendNothingLater) {
    Simulate("{}", R"("queries": {"InterstitialIsReady": true, "RewardAdIsReady": false})");
    Lua(R"(
        interstitial = sdk:CallSDK("InterstitialIsReady", "{}")
        reward = sdk:CallSDK("RewardAdIsReady", "{}")
        reward_is_false = reward == false
    )");
    EXPECT_TRUE(Global<bool>(host_, "interstitial"));
    EXPECT_TRUE(Global<bool>(host_, "reward_is_false"));
    Frames(3);
    EXPECT_THAT(Results(), IsEmpty());
    EXPECT_THAT(log_.messages(), ::testing::Contains("CallSDK:RewardAdIsReady data:{}"));

    // Each call's line is logged whole, at any length (the line is 256, 257, 333 long).
    for (const int length : {223, 224, 300}) {
        Lua("sdk:CallSDK('InterstitialIsReady', string.rep('x', " + std::to_string(length) + "))");
        EXPECT_THAT(log_.messages(), ::testing::Contains("CallSDK:InterstitialIsReady data:" +
                                                         std::string(length, 'x')))
            << length;
    }
}

TEST_F(ScriptedZendroSdkTest, UnknownActionsAndUnreadableParametersDoNothing) {
    // CashOut has an answer ready, so a bad parameter text that got through to the SDK would show
    // up as a result.
    Simulate(R"({"CashOut": {"callback": "onResult", "args": [true]}})");
    // Action names are case sensitive, so "init" is as unknown as "Nope". Storing nil in a Lua
    // table adds no entry, so count stays 0 only if all six calls return nothing.
    Lua(R"(
        returned = {}
        returned[1] = sdk:CallSDK("init", "{}")
        returned[2] = sdk:CallSDK("Nope", "{}")
        returned[3] = sdk:CallSDK(nil, nil)
        returned[4] = sdk:CallSDK("Cashout", "not json")
        returned[5] = sdk:CallSDK("CustomEvent", "[1, 2")
        returned[6] = sdk:CallSDK("Cashout", '{"gold": "many"}')
        count = 0
        for _ in pairs(returned) do count = count + 1 end
    )");
    EXPECT_EQ(Global<int>(host_, "count"), 0);
    Frames(3);
    EXPECT_THAT(Results(), IsEmpty());
    EXPECT_THAT(Recorded(), IsEmpty());
    EXPECT_THAT(log_.messages(), ::testing::Contains("CallSDK:init data:{}"));
    // A nil action and nil parameters are logged as empty text.
    EXPECT_THAT(log_.messages(), ::testing::Contains("CallSDK: data:"));
    // The three are "not json", the unclosed array and the text value for gold. Unknown actions
    // log no error.
    EXPECT_EQ(log_.At(engine::LogSeverity::Error).size(), 3u) << "one reader error per bad text";
}

TEST_F(ScriptedZendroSdkTest, CustomEventsSendTheirKindNameAndValue) {
    Simulate("{}");
    struct Case {
        const char* params;
        const char* args;
    };
    // Only "LEVEL" changes the kind here; an empty, absent or unknown eventName is sent as
    // "CUSTOM".
    const Case cases[] = {
        {R"({"eventName":"","name":"shop","value":"open"})", R"(["CUSTOM","shop","open"])"},
        {R"({"name":"shop","value":"open"})", R"(["CUSTOM","shop","open"])"},
        {R"({"eventName":"LEVEL","name":"stage-2","value":"PASS"})",
         R"(["LEVEL","stage-2","PASS"])"},
        {R"({"eventName":"OTHER","name":"x","value":"y"})", R"(["CUSTOM","x","y"])"},
    };
    for (const Case& c : cases)
        Lua(std::string("sdk:CallSDK('CustomEvent', '") + c.params + "')");
    // Read without advancing a frame, because a call is recorded when it is made and not when it
    // is answered.
    const auto recorded = Recorded();
    // Has to stop the test on a mismatch, since the loop below uses the same index for both lists.
    ASSERT_EQ(recorded.size(), std::size(cases));
    for (std::size_t i = 0; i < recorded.size(); ++i)
        EXPECT_THAT(recorded[i],
                    HasSubstr(std::string(R"("method":"Event","args":)") + cases[i].args));
    Frames(3);
    EXPECT_THAT(Results(), IsEmpty());
}

TEST_F(ScriptedZendroSdkTest, ResultsGoToTheCurrentTablesCallbackOrAreDropped) {
    Simulate(R"({"ShowRewardVideoAd": {"callback": "onReward"}})");
    // A second table releases the first one's callback and picks up its own.
    Lua("sdk:CallSDK('ShowRewardVideoAd', '{}'); sdk:SetLuaTableCallback(Receiver('second'))");
    Frames(3);
    EXPECT_THAT(Results(),
                ElementsAre(R"(second {"code":1,"func":"ShowRewardVideoAd","data":""})"));

    // A table without "onSdkCallback", and no table at all: dropped without a word.
    Lua("results = {}; sdk:SetLuaTableCallback({}); sdk:CallSDK('ShowRewardVideoAd', '{}')");
    Frames(3);
    // The results are not emptied again, so the check below covers this call and the one before
    // it.
    Lua("sdk:SetLuaTableCallback(Receiver('third')); sdk:ClearLuaCallback(); "
        "sdk:CallSDK('ShowRewardVideoAd', '{}')");
    Frames(3);
    EXPECT_THAT(Results(), IsEmpty());
    EXPECT_THAT(log_.At(engine::LogSeverity::Error), IsEmpty());
    EXPECT_THAT(log_.At(engine::LogSeverity::Exception), IsEmpty());
}

TEST_F(ScriptedZendroSdkTest, ADestroyedComponentCallsNoScript) {
    Simulate(R"({"ShowRewardVideoAd": {"callback": "onReward"}})");
    // Destroyed before the SDK answers, and between the answer and the delivery.
    Lua("sdk:CallSDK('ShowRewardVideoAd', '{}'); Engine.SceneObject.DestroyImmediate(sdk)");
    Lua(R"(
        sdk = Engine.SceneObject.New("Sdk2"):AddComponent(Tessel.ScriptedZendroSdk)
        sdk:SetLuaTableCallback(Receiver("game"))
        sdk:CallSDK("ShowRewardVideoAd", "{}")
    )");
    // Two frames bring the answer but not yet its delivery, so the component is destroyed with a
    // result still queued.
    Frames(2);
    EXPECT_THAT(log_.messages(), ::testing::Contains("OnRewardListener_onReward "));
    Lua("Engine.SceneObject.DestroyImmediate(sdk)");
    Frames(3);
    EXPECT_THAT(Results(), IsEmpty());
    EXPECT_THAT(log_.At(engine::LogSeverity::Error), IsEmpty());
    EXPECT_THAT(log_.At(engine::LogSeverity::Exception), IsEmpty());
}

TEST_F(ScriptedZendroSdkTest, AnswersOnTheSdkThreadReachTheScriptOnTheMainThread) {
    // Installed directly because Simulate always asks for answers on the main thread.
    simulator_ = java::SdkSimulator::Install(java::SdkSimulatorConfig::Parse(
        R"({"thread": "sdk", "answers": {"ShowRewardVideoAd": {"callback": "onReward"},
            "CashOut": {"callback": "onResult", "args": [true]}}})",
        "sdk.json"));
    Lua(R"(
        sdk:CallSDK("ShowRewardVideoAd", "{}")
        sdk:CallSDK("Cashout", '{"gold": 5}')
    )");
    // The answers come from another thread in real time, so the loop polls, sleeping a millisecond
    // per frame, and gives up after 1000 frames.
    for (int frame = 0; frame < 1000 && Results().size() < 2; ++frame) {
        Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The order of the two results is left open.
    EXPECT_THAT(Results(), ::testing::UnorderedElementsAre(
                               R"(game {"code":1,"func":"ShowRewardVideoAd","data":""})",
                               R"(game {"code":1,"func":"Cashout","data":true})"));
}

TEST_F(ScriptedZendroSdkTest, AnAnswerOnTheSdkThreadAfterTheMainThreadQueueIsGoneIsSafe) {
    const auto bridge = RecordingBridge::Install();
    struct Case {
        const char* gone;
        bool destroyQueue;
        bool destroyComponent;
        bool delivered;
    };
    const Case cases[] = {
        {"the main-thread queue", true, false, true},
        {"the component", false, true, false},
        {"both", true, true, false},
    };
    for (const Case& c : cases) {
        Lua(R"(
            results = {}
            sdk = Engine.SceneObject.New("Sdk"):AddComponent(Tessel.ScriptedZendroSdk)
            sdk:SetLuaTableCallback(Receiver("game"))
            sdk:CallSDK("ShowRewardVideoAd", "{}")
        )");
        const auto calls = bridge->calls();
        ASSERT_FALSE(calls.empty());
        const auto listener = ListenerArg(calls.back().args.at(0));
        ASSERT_NE(listener, nullptr);
        if (c.destroyQueue && MainThreadRun::Instance())
            engine::Engine::DestroyImmediate(&MainThreadRun::Instance()->sceneObject());
        if (c.destroyComponent)
            Lua("Engine.SceneObject.DestroyImmediate(sdk.sceneObject)");
        Frame();  // the destroyed objects' memory is released at the end of the frame
        std::thread sdkThread([&] { listener->Invoke("onReward", {}); });
        sdkThread.join();
        Frames(3);
        if (c.delivered)
            EXPECT_THAT(Results(),
                        ElementsAre(R"(game {"code":1,"func":"ShowRewardVideoAd","data":""})"))
                << c.gone;
        else
            EXPECT_THAT(Results(), IsEmpty()) << c.gone;
    }
    EXPECT_THAT(log_.At(engine::LogSeverity::Error), IsEmpty());
    EXPECT_THAT(log_.At(engine::LogSeverity::Exception), IsEmpty());
}

TEST_F(ScriptedZendroSdkTest, AClassStyleTableReceivesItsResults) {
    Simulate(R"({"ShowRewardVideoAd": {"callback": "onReward"}})");
    Lua(R"(
        Ads = {}
        function Ads:onSdkCallback(json)
            results[#results + 1] = tostring(self == ads) .. " " .. json
        end
        ads = setmetatable({}, {__index = Ads})
        sdk:SetLuaTableCallback(ads)
        sdk:CallSDK("ShowRewardVideoAd", "{}")
    )");
    Frames(3);
    EXPECT_THAT(Results(), ElementsAre(R"(true {"code":1,"func":"ShowRewardVideoAd","data":""})"));
}

// A result that comes while the component cannot run routines waits, and reaches the
// script once after the component is enabled on an active object again.
TEST_F(ScriptedZendroSdkTest, AResultWaitsWhileTheComponentIsInactive) {
    const auto bridge = RecordingBridge::Install();
    Lua(R"(
        parent = Engine.SceneObject.New("Parent")
        sdk.transform:SetParent(parent.transform)
    )");
    struct Case {
        const char* name;
        const char* pause;
        const char* resume;
        bool answerOnSdkThread;
        bool pauseAfterAnswer;  // between the answer and its delivery
    };
    const Case cases[] = {
        {"inactive object", "sdk.sceneObject:SetActive(false)", "sdk.sceneObject:SetActive(true)",
         false, false},
        {"inactive object, SDK thread", "sdk.sceneObject:SetActive(false)",
         "sdk.sceneObject:SetActive(true)", true, false},
        {"inactive parent", "parent:SetActive(false)", "parent:SetActive(true)", false, false},
        {"deactivated before delivery", "sdk.sceneObject:SetActive(false)",
         "sdk.sceneObject:SetActive(true)", false, true},
        {"disabled component", "sdk.enabled = false", "sdk.enabled = true", false, false},
        {"disabled component, SDK thread", "sdk.enabled = false", "sdk.enabled = true", true,
         false},
    };
    for (const Case& c : cases) {
        Lua("results = {}; sdk:CallSDK('ShowRewardVideoAd', '{}')");
        const auto listener = ListenerArg(bridge->calls().back().args.at(0));
        ASSERT_NE(listener, nullptr);
        if (!c.pauseAfterAnswer)
            Lua(c.pause);
        if (c.answerOnSdkThread)
            std::thread([&] { listener->Invoke("onReward", {}); }).join();
        else
            listener->Invoke("onReward", {});
        if (c.pauseAfterAnswer)
            Lua(c.pause);
        Frames(3);
        EXPECT_THAT(Results(), IsEmpty()) << c.name;
        Lua(c.resume);
        Frame();
        EXPECT_THAT(Results(), IsEmpty()) << c.name << ": one frame after the component runs";
        Frames(3);
        EXPECT_THAT(Results(),
                    ElementsAre(R"(game {"code":1,"func":"ShowRewardVideoAd","data":""})"))
            << c.name;
    }
    EXPECT_THAT(log_.At(engine::LogSeverity::Warning), IsEmpty());
}

TEST_F(ScriptedZendroSdkTest, AResultWaitingForAnInactiveComponentThatIsDestroyedIsDropped) {
    const auto bridge = RecordingBridge::Install();
    Lua("sdk:CallSDK('ShowRewardVideoAd', '{}'); sdk.sceneObject:SetActive(false)");
    ListenerArg(bridge->OnlyCall().args.at(0))->Invoke("onReward", {});
    Lua("Engine.SceneObject.DestroyImmediate(sdk.sceneObject)");
    Frames(3);
    EXPECT_THAT(Results(), IsEmpty());
    EXPECT_THAT(log_.At(engine::LogSeverity::Error), IsEmpty());
}

TEST_F(ScriptedZendroSdkTest, AnUnknownActionIsWarnedAboutOncePerName) {
    const auto bridge = RecordingBridge::Install();
    Lua(R"(
        for _, name in ipairs({"init", "init", "INIT", "showrewardvideoad", "Nope", "Nope",
                               "InterstitialIsReadz", "InterstitialIsReadyNow"}) do
            sdk:CallSDK(name, "{}")
        end
        sdk:CallSDK(nil, nil)
    )");
    EXPECT_THAT(bridge->calls(), IsEmpty());
    EXPECT_THAT(
        log_.At(engine::LogSeverity::Warning),
        ElementsAre(
            R"(CallSDK: "init" is no action (action names are case-sensitive: "Init"))",
            R"(CallSDK: "INIT" is no action (action names are case-sensitive: "Init"))",
            R"(CallSDK: "showrewardvideoad" is no action (action names are case-sensitive: "ShowRewardVideoAd"))",
            R"(CallSDK: "Nope" is no action)", R"(CallSDK: "InterstitialIsReadz" is no action)",
            R"(CallSDK: "InterstitialIsReadyNow" is no action)"));

    // A script making up names without end does not grow the set of names warned about.
    Lua("for i = 1, 100 do sdk:CallSDK('made-up-' .. i, '{}') end");
    EXPECT_LT(log_.At(engine::LogSeverity::Warning).size(), 100u);
}

TEST_F(ScriptedZendroSdkTest, BridgeFailuresAreScriptErrorsOfTheCall) {
    // With no class registered the call itself fails, and the script sees the Java exception's
    // text as a Lua error.
    java::JavaClass::Register(java::SdkSimulator::kClassName, nullptr);
    EXPECT_THAT(LuaErrorOf(host_, "sdk:CallSDK('ShowRewardVideoAd', '{}')"),
                HasSubstr("java.lang.ClassNotFoundException: com.zendro.sdk.ZendroBridge"));
}

}  // namespace
}  // namespace Tessel::testing
