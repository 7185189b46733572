#pragma once
// Records to and from JSON text. Objects keep their members in declared order: a record
// declares its members with TESSEL_JSON_RECORD, which works with nlohmann::json and with
// JsonHelper::Json, the order-keeping JSON type that JsonHelper reads and writes through.
// JsonHelper::Json reads numbers into C++ number types only when they fit: a value out
// of the member's range, or a fraction for an integer member, is a reading error instead
// of a silently wrong number.

#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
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
        ::Tessel::json_detail::RequireObject(nlohmann_json_j);                                  \
        const Type nlohmann_json_default_obj{};                                                 \
        NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(TESSEL_JSON_FROM_MEMBER, __VA_ARGS__))         \
    }

// One member of a record: read when present (an error names the member), else the default.
#define TESSEL_JSON_FROM_MEMBER(member)                                                       \
    if (auto found = nlohmann_json_j.find(#member); found != nlohmann_json_j.end())           \
        ::Tessel::json_detail::AtMember(#member, [&] {                                        \
            nlohmann_json_t.member =                                                          \
                found->template get<std::remove_cvref_t<decltype(nlohmann_json_t.member)>>(); \
        });                                                                                   \
    else                                                                                      \
        nlohmann_json_t.member = nlohmann_json_default_obj.member;

namespace Tessel {

// A reading error with the path of the member where it arose, for example
// `bundles."ui/main".dependencies[2]`: record members by name, object keys quoted, array
// elements by index. A JSON error itself, so callers that catch those still see it.
class JsonMemberError : public nlohmann::detail::exception {
  public:
    JsonMemberError(int id, std::string path, std::string kind, std::string detail);
    const std::string& path() const { return path_; }
    // The kind of the error in words ("type error", "out of range").
    const std::string& kind() const { return kind_; }
    // The reader's message without its own prefix.
    const std::string& detail() const { return detail_; }

  private:
    std::string path_;
    std::string kind_;
    std::string detail_;
};

namespace json_detail {

// Rethrows the error being handled with `segment` put in front of its member path; an
// error that is no JSON error passes unchanged. Only inside a catch block.
[[noreturn]] void RethrowAtMember(std::string_view segment);

// Runs `read`; a JSON error inside it is rethrown with `segment` in front of its path.
template <class Read>
void AtMember(std::string_view segment, Read&& read) {
    try {
        read();
    } catch (const nlohmann::detail::exception&) {
        RethrowAtMember(segment);
    }
}

template <class BasicJsonType>
void RequireType(const BasicJsonType& json, bool ok, const char* type) {
    if (!ok)
        throw nlohmann::detail::type_error::create(
            302, std::string("type must be ") + type + ", but is " + json.type_name(), &json);
}

template <class BasicJsonType>
void RequireObject(const BasicJsonType& json) {
    RequireType(json, json.is_object(), "object");
}

}  // namespace json_detail

// Serializer of JsonHelper::Json: nlohmann's own, except that numbers are range-checked.
template <class T, class = void>
struct JsonSerializer : nlohmann::adl_serializer<T> {};

template <class T>
struct JsonSerializer<T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>> {
    template <class BasicJsonType>
    static void to_json(BasicJsonType& json, T value) {
        nlohmann::adl_serializer<T>::to_json(json, value);
    }

    template <class BasicJsonType>
    static void from_json(const BasicJsonType& json, T& value) {
        if (json.is_number_integer() && !json.is_number_unsigned())
            value = Checked(
                json, json.template get_ref<const typename BasicJsonType::number_integer_t&>());
        else if (json.is_number_unsigned())
            value = Checked(
                json, json.template get_ref<const typename BasicJsonType::number_unsigned_t&>());
        else if (json.is_number_float())
            value = Checked(json,
                            json.template get_ref<const typename BasicJsonType::number_float_t&>());
        else
            throw nlohmann::detail::type_error::create(
                302, "type must be number, but is " + std::string(json.type_name()), &json);
    }

  private:
    template <class BasicJsonType, class N>
    static T Checked(const BasicJsonType& json, N number) {
        bool fits;
        if constexpr (std::is_integral_v<T> && std::is_integral_v<N>)
            fits = std::in_range<T>(number);
        else if constexpr (std::is_integral_v<T>)
            fits = std::trunc(number) == number &&  // whole; NaN fails here, infinity below
                   number >= static_cast<N>(std::numeric_limits<T>::min()) &&
                   number < std::ldexp(N{1}, std::numeric_limits<T>::digits);
        else if constexpr (std::is_floating_point_v<N>)
            fits = !std::isfinite(number) || std::abs(number) <= std::numeric_limits<T>::max();
        else
            fits = true;
        if (!fits)
            throw nlohmann::detail::out_of_range::create(
                406, "number " + json.dump() + " does not fit the member's type", &json);
        return static_cast<T>(number);
    }
};

// Arrays and string-keyed maps read element by element, so that an error names the
// element's index or key.
template <class V>
struct JsonSerializer<std::vector<V>> {
    template <class BasicJsonType>
    static void to_json(BasicJsonType& json, const std::vector<V>& value) {
        nlohmann::adl_serializer<std::vector<V>>::to_json(json, value);
    }
    template <class BasicJsonType>
    static void from_json(const BasicJsonType& json, std::vector<V>& value) {
        json_detail::RequireType(json, json.is_array(), "array");
        std::vector<V> read;
        read.reserve(json.size());
        for (std::size_t i = 0; i < json.size(); ++i)
            json_detail::AtMember("[" + std::to_string(i) + "]",
                                  [&] { read.push_back(json[i].template get<V>()); });
        value = std::move(read);
    }
};

template <class V>
struct JsonSerializer<std::map<std::string, V>> {
    template <class BasicJsonType>
    static void to_json(BasicJsonType& json, const std::map<std::string, V>& value) {
        nlohmann::adl_serializer<std::map<std::string, V>>::to_json(json, value);
    }
    template <class BasicJsonType>
    static void from_json(const BasicJsonType& json, std::map<std::string, V>& value) {
        json_detail::RequireObject(json);
        std::map<std::string, V> read;
        // Not a structured binding: clang 14 does not capture those in a lambda.
        for (auto item = json.begin(); item != json.end(); ++item)
            json_detail::AtMember("\"" + item.key() + "\"",
                                  [&] { read[item.key()] = item->template get<V>(); });
        value = std::move(read);
    }
};

class JsonHelper {
  public:
    using Json =
        nlohmann::basic_json<nlohmann::ordered_map, std::vector, std::string, bool, std::int64_t,
                             std::uint64_t, double, std::allocator, JsonSerializer>;

    JsonHelper() = delete;

    // The object's JSON: compact, or indented by two spaces when pIndented. Strings that
    // are not valid UTF-8 have their broken sequences replaced by U+FFFD.
    template <class T>
    static std::string ToJson(const T& obj, bool pIndented = false) {
        return Dump(Json(obj), pIndented);
    }
    static std::string Dump(const Json& json, bool pIndented);

    // The record read from the text; on any failure logs it as an error (its kind in
    // words, the member path where it arose, the message) and returns nullopt.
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
