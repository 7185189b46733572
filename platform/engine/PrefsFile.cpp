/*
 * Converts preference values to JSON text and back, with one section for each value type so that
 * the type survives the round trip. Parsing is strict: a single bad entry or unknown section
 * rejects the whole text, while an absent section is accepted.
 */
#include "platform/engine/PrefsFile.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace engine::detail {
namespace {

using json = nlohmann::json;

// JSON has no literals for NaN and the infinities, so they are stored as strings that DecodeFloat
// recognises.
json EncodeFloat(float value) {
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    return value;
}

bool DecodeFloat(const json& item, float& value) {
    if (item.is_number()) {
        double number = item.get<double>();
        // Checked before the cast, because converting an out-of-range double to float is
        // undefined; 1e39, for example, is refused.
        if (std::fabs(number) > std::numeric_limits<float>::max())
            return false;  // no float holds it
        value = static_cast<float>(number);
        return true;
    }
    if (!item.is_string())
        return false;
    const auto& text = item.get_ref<const std::string&>();
    if (text == "nan")
        value = std::numeric_limits<float>::quiet_NaN();
    else if (text == "inf")
        value = std::numeric_limits<float>::infinity();
    else if (text == "-inf")
        value = -std::numeric_limits<float>::infinity();
    else
        return false;
    return true;
}

}  // namespace

std::string FormatPrefs(const PrefsValues& values) {
    // The sections are created up front, so an empty map still produces three empty objects.
    json document = {
        {"int", json::object()}, {"float", json::object()}, {"string", json::object()}};
    for (const auto& [key, value] : values) {
        if (auto* i = std::get_if<int>(&value))
            document["int"][key] = *i;
        else if (auto* f = std::get_if<float>(&value))
            document["float"][key] = EncodeFloat(*f);
        else
            document["string"][key] = std::get<std::string>(value);
    }
    // The replace handler substitutes invalid UTF-8 in a key or string; the default handler would
    // throw.
    return document.dump(1, '\t', false, json::error_handler_t::replace);
}

bool ParsePrefs(std::string_view text, PrefsValues& parsed) {
    PrefsValues values;
    json document = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (document.is_discarded() || !document.is_object())
        return false;
    for (const auto& [section, entries] : document.items()) {
        if (!entries.is_object() || (section != "int" && section != "float" && section != "string"))
            return false;
        for (const auto& [key, item] : entries.items()) {
            if (section == "int") {
                // A number written as 3.0 is a float to the parser and is refused here.
                if (!item.is_number_integer())
                    return false;
                auto number = item.get<long long>();
                // Compared in the wider type before narrowing, so 2147483648 is refused instead of
                // wrapping to a negative int.
                if (number < std::numeric_limits<int>::min() ||
                    number > std::numeric_limits<int>::max())
                    return false;
                values[key] = static_cast<int>(number);
            } else if (section == "float") {
                float number = 0.f;
                if (!DecodeFloat(item, number))
                    return false;
                values[key] = number;
            } else {
                if (!item.is_string())
                    return false;
                // A key present in several sections keeps the value read last; sections come in
                // sorted order, so string wins over int, and int over float.
                values[key] = item.get<std::string>();
            }
        }
    }
    // Handed over only after the last entry passed, which leaves the caller's map untouched on
    // failure.
    parsed = std::move(values);
    return true;
}

}  // namespace engine::detail
