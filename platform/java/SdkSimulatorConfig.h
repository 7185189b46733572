#pragma once
// How the desktop SDK simulator answers, read from its JSON file (docs/sdk-simulator.md):
//   {"thread": "sdk"|"main", "delay_ms": 20,
//    "queries": {"InterstitialIsReady": true, "RewardAdIsReady": false},
//    "answers": {"ShowRewardVideoAd": {"callback": "onReward", "args": []}, ...},
//    "record": "sdk-calls.jsonl"}
// Every member is optional; a member the format does not have is an error naming it.

#include <chrono>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/java/JavaValue.h"

namespace java {

// A configuration that cannot be used; the text names the file and the member.
class SdkConfigError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The callback a method's listener receives, with its arguments in Java order.
struct SdkAnswer {
    std::string callback;
    std::vector<Value> args;
};

struct SdkSimulatorConfig {
    enum class AnswerThread { Sdk, Main };

    // The simulator's own thread (as on a phone), or the main thread in a later frame.
    AnswerThread thread = AnswerThread::Sdk;
    std::chrono::milliseconds delay{0};
    // The boolean queries' results by method name; a query not listed answers true.
    std::map<std::string, bool, std::less<>> queries;
    // By Java method name; a method without an answer is never answered.
    std::map<std::string, SdkAnswer, std::less<>> answers;
    // The file every call is appended to (empty: none); a relative path without ".."
    // below the persistent data directory.
    std::string record;

    // Every ad ready and every request answered with success, on the main thread in
    // the frame after the call.
    static SdkSimulatorConfig Default();
    // Throws SdkConfigError ("<origin>: <what is wrong>").
    static SdkSimulatorConfig Parse(std::string_view text, const std::string& origin);
    static SdkSimulatorConfig Load(const std::string& path);

    // The Java methods that take a listener and so can be answered.
    static const std::vector<std::string>& AnswerableMethods();
};

}  // namespace java
