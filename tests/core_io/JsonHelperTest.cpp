#include "core/JsonHelper.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bytes/ZipLibUtils.h"
#include "tests/support/LogCapture.h"

namespace Tessel {
namespace {

using Tessel::testing::LogCapture;
using ::testing::HasSubstr;
using ::testing::SizeIs;

struct Reward {
    int code = 0;
    std::string func;
    std::string data;
};
TESSEL_JSON_RECORD(Reward, code, func, data)

struct Order {
    std::string productId;
    std::string devOrderCode;
    double amount = 0;
    std::vector<Reward> rewards;
};
TESSEL_JSON_RECORD(Order, productId, devOrderCode, amount, rewards)

TEST(JsonHelper, WritesMembersInDeclaredOrder) {
    const Reward reward{1, "ShowRewardVideoAd", ""};
    EXPECT_EQ(JsonHelper::ToJson(reward), R"({"code":1,"func":"ShowRewardVideoAd","data":""})");
    const Order order{"gem_pack", "A-7", 1.5, {reward}};
    EXPECT_EQ(JsonHelper::ToJson(order, true),
              "{\n"
              "  \"productId\": \"gem_pack\",\n"
              "  \"devOrderCode\": \"A-7\",\n"
              "  \"amount\": 1.5,\n"
              "  \"rewards\": [\n"
              "    {\n"
              "      \"code\": 1,\n"
              "      \"func\": \"ShowRewardVideoAd\",\n"
              "      \"data\": \"\"\n"
              "    }\n"
              "  ]\n"
              "}");
}

TEST(JsonHelper, ReadsRecordsKeepingDefaultsForMissingMembers) {
    auto order = JsonHelper::ToObject<Order>(
        R"({"rewards":[{"func":"x","code":2}],"productId":"p","extra":true})");
    ASSERT_TRUE(order);
    EXPECT_EQ(order->productId, "p");
    EXPECT_EQ(order->devOrderCode, "");
    ASSERT_THAT(order->rewards, SizeIs(1));
    EXPECT_EQ(order->rewards[0].code, 2);
    EXPECT_EQ(order->rewards[0].func, "x");
}

// A read failure is one error line: its kind in words and the reader's message, without
// C++ names; a member of the wrong type is named by its path.
TEST(JsonHelper, ReadFailuresAreLoggedWithTheirKindAndMemberPath) {
    const std::pair<const char*, const char*> cases[] = {
        {"{\"code\":", "JSON parse error: parse error at line 1, column 9"},
        {"", "JSON parse error: parse error at line 1, column 1"},
        {"{\"code\":\"one\"}", "JSON type error at code: type must be number, but is string"},
        {"[1,2]", "JSON type error: type must be object, but is array"},
        {"{\"func\":\"\xFF\"}", "JSON parse error: parse error at line 1, column 10"},
        {"{\"code\":1,\"data\":[]}", "JSON type error at data: type must be string, but is array"},
    };
    for (const auto& [text, line] : cases) {
        LogCapture log;
        EXPECT_FALSE(JsonHelper::ToObject<Reward>(text)) << text;
        auto errors = log.At(engine::LogSeverity::Error);
        ASSERT_THAT(errors, SizeIs(1)) << text;
        EXPECT_THAT(errors[0], ::testing::StartsWith(line));
        EXPECT_THAT(errors[0], ::testing::Not(HasSubstr("::")));
        EXPECT_THAT(errors[0], ::testing::Not(HasSubstr("json.exception")));
    }
}

struct Shelf {
    std::map<std::string, Order> orders;
};
TESSEL_JSON_RECORD(Shelf, orders)

TEST(JsonHelper, ErrorsInsideArraysAndMapsNameTheElement) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"orders":{"a":{"rewards":[{"code":1},{"code":"x"}]}}})",
         R"(JSON type error at orders."a".rewards[1].code: type must be number, but is string)"},
        {R"({"orders":{"a":{},"b/c":{"amount":true}}})",
         R"(JSON type error at orders."b/c".amount: type must be number, but is boolean)"},
        {R"({"orders":{"a":{"rewards":{"code":1}}}})",
         R"(JSON type error at orders."a".rewards: type must be array, but is object)"},
        {R"({"orders":[]})", R"(JSON type error at orders: type must be object, but is array)"},
        {R"({"orders":{"a":{"rewards":[7]}}})",
         R"(JSON type error at orders."a".rewards[0]: type must be object, but is number)"},
    };
    for (const auto& [text, line] : cases) {
        LogCapture log;
        EXPECT_FALSE(JsonHelper::ToObject<Shelf>(text)) << text;
        EXPECT_THAT(log.At(engine::LogSeverity::Error), ::testing::ElementsAre(line));
    }
    auto shelf = JsonHelper::ToObject<Shelf>(R"({"orders":{"z":{"amount":2},"a":{}}})");
    ASSERT_TRUE(shelf);
    EXPECT_EQ(shelf->orders.size(), 2u);
    EXPECT_EQ(shelf->orders["z"].amount, 2);
}

struct Numbers {
    int32_t i = 0;
    uint8_t u = 0;
    float f = 0;
    std::vector<int16_t> list;
};
TESSEL_JSON_RECORD(Numbers, i, u, f, list)

TEST(JsonHelper, NumbersMustFitTheirMembers) {
    auto fits = JsonHelper::ToObject<Numbers>(
        R"({"i":-2147483648,"u":255,"f":1e38,"list":[-32768,32767,3.0]})");
    ASSERT_TRUE(fits);
    EXPECT_EQ(fits->i, INT32_MIN);
    EXPECT_EQ(fits->u, 255);
    EXPECT_EQ(fits->f, 1e38f);
    EXPECT_THAT(fits->list, ::testing::ElementsAre(-32768, 32767, 3));

    for (const char* text :
         {R"({"i":2147483648})", R"({"i":7.7e30})", R"({"i":1.5})", R"({"u":-1})", R"({"u":256})",
          R"({"f":1e39})", R"({"list":[32768]})", R"({"list":[1,"2"]})"}) {
        LogCapture log;
        EXPECT_FALSE(JsonHelper::ToObject<Numbers>(text)) << text;
        EXPECT_THAT(log.At(engine::LogSeverity::Error), SizeIs(1)) << text;
    }
}

TEST(JsonHelper, ReadsFromPlainAndGzippedBytes) {
    const std::string text = R"({"code":3,"func":"f","data":"d"})";
    const std::vector<uint8_t> bytes(text.begin(), text.end());
    EXPECT_EQ(JsonHelper::ToObject<Reward>(bytes, false)->code, 3);
    EXPECT_EQ(JsonHelper::ToObject<Reward>(*ZipLibUtils::Compress(bytes), true)->code, 3);
    EXPECT_FALSE(JsonHelper::ToObject<Reward>(std::optional<std::vector<uint8_t>>(), true));

    LogCapture log;
    EXPECT_FALSE(JsonHelper::ToObject<Reward>(bytes, true));
    EXPECT_THAT(log.At(engine::LogSeverity::Error),
                ::testing::ElementsAre(HasSubstr("not a gzip stream")));
}

TEST(JsonHelper, WritesBrokenUtf8AsReplacementCharacters) {
    EXPECT_EQ(JsonHelper::ToJson(Reward{0, "a\xFF", ""}),
              "{\"code\":0,\"func\":\"a\xEF\xBF\xBD\",\"data\":\"\"}");
}

}  // namespace
}  // namespace Tessel
