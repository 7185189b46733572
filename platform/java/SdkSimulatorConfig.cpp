#include "platform/java/SdkSimulatorConfig.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include <nlohmann/json.hpp>

namespace java {
namespace {

using Json = nlohmann::json;

constexpr std::int64_t kMaxDelayMs = 3'600'000;

class Reader {
  public:
    explicit Reader(const std::string& origin) : origin_(origin) {}

    [[noreturn]] void Fail(const std::string& path, const std::string& what) const {
        throw SdkConfigError(origin_ + ": " + (path.empty() ? "" : path + " ") + what);
    }

    const Json& Object(const Json& json, const std::string& path) const {
        if (!json.is_object())
            Fail(path.empty() ? "the file" : path, "must be an object");
        return json;
    }

    // Fails on the first member whose name is not one of `known`.
    template <class Known>
    void OnlyKnown(const Json& object, const std::string& path, const Known& known) const {
        for (const auto& [name, value] : object.items()) {
            if (std::find(std::begin(known), std::end(known), name) == std::end(known))
                Fail(path + "/" + name, "is not a member of the simulator's configuration");
        }
    }

    SdkSimulatorConfig::AnswerThread Thread(const Json& json) const {
        if (json == "sdk")
            return SdkSimulatorConfig::AnswerThread::Sdk;
        if (json == "main")
            return SdkSimulatorConfig::AnswerThread::Main;
        Fail("/thread", "must be \"sdk\" or \"main\"");
    }

    std::chrono::milliseconds Delay(const Json& json) const {
        if (json.is_number_unsigned() && json.get<std::uint64_t>() <= kMaxDelayMs)
            return std::chrono::milliseconds(json.get<std::int64_t>());
        if (json.is_number_integer() && json.get<std::int64_t>() == 0)
            return std::chrono::milliseconds(0);
        Fail("/delay_ms",
             "must be a whole number of milliseconds from 0 to " + std::to_string(kMaxDelayMs));
    }

    void Queries(const Json& json, SdkSimulatorConfig& config) const {
        static const char* const kQueries[] = {"InterstitialIsReady", "RewardAdIsReady"};
        OnlyKnown(Object(json, "/queries"), "/queries", kQueries);
        for (const auto& [name, value] : json.items()) {
            if (!value.is_boolean())
                Fail("/queries/" + name, "must be true or false");
            config.queries[name] = value.get<bool>();
        }
    }

    void Answers(const Json& json, SdkSimulatorConfig& config) const {
        OnlyKnown(Object(json, "/answers"), "/answers", SdkSimulatorConfig::AnswerableMethods());
        for (const auto& [method, answer] : json.items())
            config.answers[method] = Answer(answer, "/answers/" + method);
    }

    SdkAnswer Answer(const Json& json, const std::string& path) const {
        static const char* const kMembers[] = {"callback", "args"};
        OnlyKnown(Object(json, path), path, kMembers);
        SdkAnswer answer;
        const auto callback = json.find("callback");
        if (callback == json.end() || !callback->is_string() ||
            callback->get_ref<const std::string&>().empty())
            Fail(path + "/callback", "must be the name of the listener's method");
        answer.callback = callback->get<std::string>();
        if (const auto args = json.find("args"); args != json.end()) {
            if (!args->is_array())
                Fail(path + "/args", "must be an array");
            for (std::size_t i = 0; i < args->size(); ++i)
                answer.args.push_back(Argument((*args)[i], path + "/args/" + std::to_string(i)));
        }
        return answer;
    }

    // Strings, booleans, whole numbers that fit a Java int, and other numbers as doubles.
    Value Argument(const Json& json, const std::string& path) const {
        if (json.is_string())
            return json.get<std::string>();
        if (json.is_boolean())
            return json.get<bool>();
        if (json.is_number_integer()) {
            if (json.is_number_unsigned()) {
                const auto number = json.get<std::uint64_t>();
                if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
                    return static_cast<std::int32_t>(number);
                return static_cast<double>(number);
            }
            const auto number = json.get<std::int64_t>();
            if (number >= std::numeric_limits<std::int32_t>::min() &&
                number <= std::numeric_limits<std::int32_t>::max())
                return static_cast<std::int32_t>(number);
            return static_cast<double>(number);
        }
        if (json.is_number_float())
            return json.get<double>();
        Fail(path, "must be a string, a boolean or a number");
    }

  private:
    const std::string& origin_;
};

}  // namespace

const std::vector<std::string>& SdkSimulatorConfig::AnswerableMethods() {
    static const std::vector<std::string> methods = {"init",
                                                     "CashOut",
                                                     "GetGoldCashOut",
                                                     "ShowRewardVideoAd",
                                                     "ShowInterstitialAd",
                                                     "ShowOfferwall",
                                                     "GetOfferwall",
                                                     "Pay"};
    return methods;
}

SdkSimulatorConfig SdkSimulatorConfig::Default() {
    SdkSimulatorConfig config;
    config.thread = AnswerThread::Main;
    config.answers = {
        {"init", {"onResult", {"sim-adid", true, "organic", "sim-adgroup"}}},
        {"CashOut", {"onResult", {true}}},
        {"GetGoldCashOut",
         {"onResult",
          {R"([{"country":"US","abbr":"$","amount":1.5,"gold":100,"days":1,"watch":3}])"}}},
        {"ShowRewardVideoAd", {"onReward", {}}},
        {"ShowInterstitialAd", {"onClosed", {}}},
        {"ShowOfferwall", {"onClosed", {}}},
        {"GetOfferwall", {"onCredited", {std::int32_t{10}}}},
        {"Pay", {"onPayed", {"sim-order", "sim-product"}}},
    };
    return config;
}

SdkSimulatorConfig SdkSimulatorConfig::Parse(std::string_view text, const std::string& origin) {
    const Reader reader(origin);
    Json json = Json::parse(text.begin(), text.end(), nullptr, false);
    if (json.is_discarded())
        reader.Fail("", "is not JSON text");
    static const char* const kMembers[] = {"thread", "delay_ms", "queries", "answers", "record"};
    reader.OnlyKnown(reader.Object(json, ""), "", kMembers);

    SdkSimulatorConfig config;
    if (const auto thread = json.find("thread"); thread != json.end())
        config.thread = reader.Thread(*thread);
    if (const auto delay = json.find("delay_ms"); delay != json.end())
        config.delay = reader.Delay(*delay);
    if (const auto queries = json.find("queries"); queries != json.end())
        reader.Queries(*queries, config);
    if (const auto answers = json.find("answers"); answers != json.end())
        reader.Answers(*answers, config);
    if (const auto record = json.find("record"); record != json.end()) {
        if (!record->is_string() || record->get_ref<const std::string&>().empty())
            reader.Fail("/record", "must be a file name");
        config.record = record->get<std::string>();
        const std::filesystem::path path(config.record);
        const bool climbs = std::find(path.begin(), path.end(), "..") != path.end();
        if (path.is_absolute() || path.has_root_name() || climbs)
            reader.Fail("/record",
                        "must stay below the persistent data directory (a relative path "
                        "without \"..\")");
    }
    return config;
}

SdkSimulatorConfig SdkSimulatorConfig::Load(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw SdkConfigError(path + ": cannot be read");
    std::ostringstream text;
    text << file.rdbuf();
    return Parse(text.str(), path);
}

}  // namespace java
