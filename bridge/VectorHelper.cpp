/*
 * Turns float vectors into comma-joined text and back, and does small jobs on vectors and Euler
 * angles. The three vector sizes share the same helpers: writing appends one component at a time
 * to a growing string, while parsing splits and counts the pieces before it converts any of them.
 * A wrong count therefore ends in the fallback even when a piece is also malformed. No state is
 * kept between calls.
 */
#include "bridge/VectorHelper.h"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <system_error>

#include "core/TesselDebug.h"

namespace Tessel {

namespace {

void AppendComponent(std::string& text, float value) {
    // The longest finite float takes 42 characters in this format: a sign, 39 digits, the point
    // and one decimal. The buffer holds that, so result.ec is not looked at.
    char digits[64];
    auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 1);
    // Empty text marks the first component, so callers start from an empty string: 1 and -2.5 give
    // "1.0", then "1.0,-2.5".
    if (!text.empty())
        text += ',';
    text.append(digits, result.ptr);
}

std::string_view Trim(std::string_view piece) {
    constexpr std::string_view kSpace = " \t\r\n";
    const auto first = piece.find_first_not_of(kSpace);
    if (first == std::string_view::npos)
        return {};
    return piece.substr(first, piece.find_last_not_of(kSpace) - first + 1);
}

float ParseComponent(std::string_view piece) {
    std::string_view number = Trim(piece);
    // from_chars takes no leading plus, so one is dropped and "+5" reads as 5. "+-5" keeps its
    // plus and is rejected below, instead of passing as -5.
    if (number.size() > 1 && number.front() == '+' && number[1] != '-')
        number.remove_prefix(1);
    float value = 0.f;
    const char* end = number.data() + number.size();
    auto [stop, error] = std::from_chars(number.data(), end, value);
    // The whole trimmed piece must be consumed, so "1.5x" throws, as do an empty piece and a value
    // outside the range of float.
    if (number.empty() || error != std::errc() || stop != end)
        throw std::invalid_argument("not a number: \"" + std::string(piece) + "\"");
    return value;
}

// The pieces of `text` when there are exactly N of them, parsed; false otherwise.
template <std::size_t N>
bool ParseComponents(std::string_view text, float (&values)[N]) {
    std::string_view pieces[N];
    std::size_t count = 0;
    for (std::size_t start = 0;; ++count) {
        const auto comma = text.find(',', start);
        // Pieces beyond N are counted but not stored, which keeps the array in bounds. For the
        // last piece comma is npos, and substr cuts the oversized length at the end of the text.
        if (count < N)
            pieces[count] = text.substr(start, comma - start);
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    // The break skips the final ++count, so count is the number of commas: "1,2" leaves 1, meaning
    // two pieces. Empty text is one empty piece.
    if (count + 1 != N)
        return false;
    for (std::size_t i = 0; i < N; ++i)
        values[i] = ParseComponent(pieces[i]);
    return true;
}

}  // namespace

std::string VectorHelper::ToString(engine::Vector2 v) {
    std::string text;
    AppendComponent(text, v.x);
    AppendComponent(text, v.y);
    return text;
}

std::string VectorHelper::ToString(engine::Vector3 v) {
    std::string text;
    AppendComponent(text, v.x);
    AppendComponent(text, v.y);
    AppendComponent(text, v.z);
    return text;
}

std::string VectorHelper::ToString(engine::Vector4 v) {
    std::string text;
    AppendComponent(text, v.x);
    AppendComponent(text, v.y);
    AppendComponent(text, v.z);
    AppendComponent(text, v.w);
    return text;
}

engine::Vector2 VectorHelper::ParseToVector2(std::string_view text, engine::Vector2 fallback) {
    float values[2];
    if (!ParseComponents(text, values)) {
        TesselDebug::LogWarning("Vector2.Parse takes an input of float,float");
        return fallback;
    }
    return {values[0], values[1]};
}

engine::Vector3 VectorHelper::ParseToVector3(std::string_view text, engine::Vector3 fallback) {
    float values[3];
    if (!ParseComponents(text, values)) {
        TesselDebug::LogWarning("Vector3.Parse takes an input of float,float,float");
        return fallback;
    }
    return {values[0], values[1], values[2]};
}

engine::Vector4 VectorHelper::ParseToVector4(std::string_view text, engine::Vector4 fallback) {
    float values[4];
    if (!ParseComponents(text, values)) {
        TesselDebug::LogWarning("Vector4.Parse takes an input of float,float,float,float");
        return fallback;
    }
    return {values[0], values[1], values[2], values[3]};
}

engine::Vector3 VectorHelper::To2DSpace(engine::Vector3 v) {
    return {v.x, 0.f, v.y};
}

// The sign is checked before the cast, which would turn -1 into an enormous size. Zero gives an
// empty vector.
std::vector<engine::Vector3> VectorHelper::NewVector3Array(int count) {
    if (count < 0)
        throw std::invalid_argument("NewVector3Array: negative count");
    return std::vector<engine::Vector3>(static_cast<std::size_t>(count));
}

float VectorHelper::GetLimitedEulerAngle(float originEuler) {
    // Far out of range, stepping by 360 would take very long or never end (where a step
    // no longer changes the value); fmod is exact and leaves the same remainder.
    constexpr float kStepLimit = 360.f * 64.f;
    // The limit is 23040 degrees. 30000 goes through fmod and becomes 120, while 725 is stepped
    // down twice to 5. Infinity becomes NaN in fmod, and NaN fails both loop tests, so it is
    // returned without looping.
    float angle = std::fabs(originEuler) > kStepLimit ? std::fmod(originEuler, 360.f) : originEuler;
    while (angle > 180.f)
        angle -= 360.f;
    while (angle < -180.f)
        angle += 360.f;
    return angle;
}

engine::Vector3 VectorHelper::GetLimitedEulerAngle(engine::Vector3 originEuler) {
    return {GetLimitedEulerAngle(originEuler.x), GetLimitedEulerAngle(originEuler.y),
            GetLimitedEulerAngle(originEuler.z)};
}

}  // namespace Tessel
