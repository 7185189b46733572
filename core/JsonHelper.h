#pragma once
// Records to and from JSON text. Objects keep their members in declared order: a record
// declares its members with TESSEL_JSON_RECORD, which works with both nlohmann::json and
// the order-keeping nlohmann::ordered_json that JsonHelper writes through.

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

// Declares to_json / from_json for a record with the listed public members, in this
// order. Reading keeps a member's default when the text lacks it and fails on a member
// of the wrong type. Use at namespace scope, in the record's namespace.
#define TESSEL_JSON_RECORD(Type, ...)                                                           \
    template <class BasicJsonType,                                                              \
              std::enable_if_t<nlohmann::detail::is_basic_json<BasicJsonType>::value, int> = 0> \
    void to_json(BasicJsonType& nlohmann_json_j, const Type& nlohmann_json_t) {                 \
        NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(NLOHMANN_JSON_TO, __VA_ARGS__))                \
    }                                                                                           \
    template <class BasicJsonType,                                                              \
              std::enable_if_t<nlohmann::detail::is_basic_json<BasicJsonType>::value, int> = 0> \
    void from_json(const BasicJsonType& nlohmann_json_j, Type& nlohmann_json_t) {               \
        const Type nlohmann_json_default_obj{};                                                 \
        NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(NLOHMANN_JSON_FROM_WITH_DEFAULT, __VA_ARGS__)) \
    }

namespace Tessel {

class JsonHelper {
  public:
    using Json = nlohmann::ordered_json;

    JsonHelper() = delete;

    // The object's JSON: compact, or indented by two spaces when pIndented. Strings that
    // are not valid UTF-8 have their broken sequences replaced by U+FFFD.
    template <class T>
    static std::string ToJson(const T& obj, bool pIndented = false) {
        return Dump(Json(obj), pIndented);
    }
    static std::string Dump(const Json& json, bool pIndented);

    // The record read from the text; on any failure logs its full text (message, type and
    // stack) as an error and returns nullopt.
    template <class T>
    static std::optional<T> ToObject(std::string_view json) {
        try {
            return Json::parse(json.begin(), json.end()).template get<T>();
        } catch (const std::exception& error) {
            LogReadFailure(error);
            return std::nullopt;
        }
    }

    // The record read from bytes of UTF-8 text, gunzipped first when pIsUncompress; logs
    // and returns nullopt on any failure, including a stream that does not decompress.
    template <class T>
    static std::optional<T> ToObject(const std::vector<uint8_t>& data, bool pIsUncompress) {
        std::optional<std::string> text = TextOf(data, pIsUncompress);
        if (!text)
            return std::nullopt;
        return ToObject<T>(*text);
    }
    // As above; nullopt without logging when there are no bytes at all.
    template <class T>
    static std::optional<T> ToObject(const std::optional<std::vector<uint8_t>>& data,
                                     bool pIsUncompress) {
        if (!data)
            return std::nullopt;
        return ToObject<T>(*data, pIsUncompress);
    }

    // Logs a failure of the JSON reader the way ToObject does.
    static void LogReadFailure(const std::exception& error);

  private:
    static std::optional<std::string> TextOf(const std::vector<uint8_t>& data, bool pIsUncompress);
};

}  // namespace Tessel
