#pragma once
// The records and enumerations that travel to the platform SDK. Records go as JSON
// objects with one member per field, in declared order; every field is written, also
// one that was never set.

#include <cstdint>
#include <string>
#include <vector>

#include "core/JsonHelper.h"

namespace ZendroSDK {

// The SDK's start values for each way of starting it. The values are opaque identifiers
// of outside services; a build supplies them. `tapjoy_offerwall` is set by no constructor.
struct ZendroConfig {
    ZendroConfig() = default;
    ZendroConfig(std::string adjust_token, std::string event_adv_token,
                 std::string event_active_token, std::string topon_appid, std::string topon_appkey,
                 std::string topon_rewordvideo, std::string topon_interstitial,
                 std::string tapjoy_sdkkey, std::string ironsource_appkey)
        : adjust_token(std::move(adjust_token)),
          event_adv_token(std::move(event_adv_token)),
          event_active_token(std::move(event_active_token)),
          topon_appid(std::move(topon_appid)),
          topon_appkey(std::move(topon_appkey)),
          topon_rewordvideo(std::move(topon_rewordvideo)),
          topon_interstitial(std::move(topon_interstitial)),
          tapjoy_sdkkey(std::move(tapjoy_sdkkey)),
          ironsource_appkey(std::move(ironsource_appkey)) {}

    std::string adjust_token;
    std::string event_adv_token;
    std::string event_active_token;
    std::string topon_appid;
    std::string topon_appkey;
    std::string topon_rewordvideo;
    std::string topon_interstitial;
    std::string tapjoy_sdkkey;
    std::string tapjoy_offerwall;
    std::string ironsource_appkey;
};
TESSEL_JSON_RECORD(ZendroConfig, adjust_token, event_adv_token, event_active_token, topon_appid,
                   topon_appkey, topon_rewordvideo, topon_interstitial, tapjoy_sdkkey,
                   tapjoy_offerwall, ironsource_appkey)

struct ZendroConfigMAX {
    ZendroConfigMAX() = default;
    ZendroConfigMAX(std::string adjust_token, std::string event_adv_token,
                    std::string event_active_token, std::string appkey, std::string rewordvideo,
                    std::string interstitial, std::string tapjoy_sdkkey,
                    std::string ironsource_appkey)
        : adjust_token(std::move(adjust_token)),
          event_adv_token(std::move(event_adv_token)),
          event_active_token(std::move(event_active_token)),
          appkey(std::move(appkey)),
          rewordvideo(std::move(rewordvideo)),
          interstitial(std::move(interstitial)),
          tapjoy_sdkkey(std::move(tapjoy_sdkkey)),
          ironsource_appkey(std::move(ironsource_appkey)) {}

    std::string adjust_token;
    std::string event_adv_token;
    std::string event_active_token;
    std::string appkey;
    std::string rewordvideo;
    std::string interstitial;
    std::string tapjoy_sdkkey;
    std::string tapjoy_offerwall;
    std::string ironsource_appkey;
};
TESSEL_JSON_RECORD(ZendroConfigMAX, adjust_token, event_adv_token, event_active_token, appkey,
                   rewordvideo, interstitial, tapjoy_sdkkey, tapjoy_offerwall, ironsource_appkey)

struct ZendroConfigIS {
    ZendroConfigIS() = default;
    ZendroConfigIS(std::string adjust_token, std::string event_adv_token,
                   std::string event_active_token, std::string appkey, std::string tapjoy_sdkkey)
        : adjust_token(std::move(adjust_token)),
          event_adv_token(std::move(event_adv_token)),
          event_active_token(std::move(event_active_token)),
          appkey(std::move(appkey)),
          tapjoy_sdkkey(std::move(tapjoy_sdkkey)) {}

    std::string adjust_token;
    std::string event_adv_token;
    std::string event_active_token;
    std::string appkey;
    std::string tapjoy_sdkkey;
    std::string tapjoy_offerwall;
};
TESSEL_JSON_RECORD(ZendroConfigIS, adjust_token, event_adv_token, event_active_token, appkey,
                   tapjoy_sdkkey, tapjoy_offerwall)

// A purchase request.
struct Order {
    Order() = default;
    Order(std::string productId, std::string devOrderCode, std::string serverName, std::string user,
          std::string devParams)
        : productId(std::move(productId)),
          devOrderCode(std::move(devOrderCode)),
          serverName(std::move(serverName)),
          user(std::move(user)),
          devParams(std::move(devParams)) {}

    std::string productId;
    std::string devOrderCode;
    std::string serverName;
    std::string user;
    std::string devParams;
};
TESSEL_JSON_RECORD(Order, productId, devOrderCode, serverName, user, devParams)

// One cash-out option; the SDK defines the fields' meaning.
struct CashOutData {
    std::string country;
    std::string abbr;
    double amount = 0;
    std::int32_t gold = 0;
    std::int32_t days = 0;
    std::int32_t watch = 0;
};
TESSEL_JSON_RECORD(CashOutData, country, abbr, amount, gold, days, watch)

// A JSON array read as the member "list" of an object.
template <class T>
struct Response {
    std::vector<T> list;
};
template <class BasicJsonType, class T>
void to_json(BasicJsonType& json, const Response<T>& response) {
    json["list"] = response.list;
}
template <class BasicJsonType, class T>
void from_json(const BasicJsonType& json, Response<T>& response) {
    if (const auto list = json.find("list"); list != json.end())
        list->get_to(response.list);
}

// The stage of a level event; sent by member name.
enum class EventValue { ENTER = 0, PASS = 1, FAIL = 2 };
const char* NameOf(EventValue value);

// Sent as its number.
enum class OfferWallType { Ironsource = 0, Tapjoy = 1 };

}  // namespace ZendroSDK
