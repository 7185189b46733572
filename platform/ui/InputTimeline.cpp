#include "platform/ui/InputTimeline.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>

namespace engine::ui {

namespace {

using Json = nlohmann::json;

constexpr std::array<std::string_view, 18> kKindNames = {
    "Click",   "PointerDown", "PointerUp", "PointerEnter", "PointerExit", "Drag",
    "Move",    "Scroll",      "Submit",    "Cancel",       "Select",      "Type",
    "KeyDown", "KeyUp",       "Key",       "TouchDown",    "TouchMove",   "TouchUp"};

// Key names longer than this are refused (the input state keeps no longer ones).
constexpr std::size_t kMaxKeyName = 32;

// Frames beyond this are refused: no run lasts that long, and it keeps frame numbers
// far from overflow.
constexpr long kLastFrame = 1L << 40;

// A problem with one member: thrown while reading, caught with the action's place.
struct Problem : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Line and column (from 1) of a byte offset in the text.
std::string PlaceOf(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

const Json& Member(const Json& action, const char* name) {
    auto found = action.find(name);
    if (found == action.end())
        throw Problem(std::string("\"") + name + "\" is missing");
    return *found;
}

float Number(const Json& value, const char* name) {
    if (!value.is_number() || !std::isfinite(value.get<double>()) ||
        std::abs(value.get<double>()) > 1e9)
        throw Problem(std::string("\"") + name + "\" must be a finite number");
    return static_cast<float>(value.get<double>());
}

Vector2 Point(const Json& action, const char* name) {
    const Json& value = Member(action, name);
    if (!value.is_array() || value.size() != 2)
        throw Problem(std::string("\"") + name + "\" must be [x, y]");
    return {Number(value[0], name), Number(value[1], name)};
}

// Members each kind takes besides frame, action and target.
std::set<std::string> ExtraMembers(InputActionKind kind) {
    switch (kind) {
        case InputActionKind::Drag:
            return {"from", "to", "steps"};
        case InputActionKind::Move:
            return {"x", "y"};
        case InputActionKind::Scroll:
            return {"dx", "dy"};
        case InputActionKind::Type:
            return {"text"};
        case InputActionKind::KeyDown:
        case InputActionKind::KeyUp:
        case InputActionKind::Key:
            return {"key"};
        case InputActionKind::TouchDown:
        case InputActionKind::TouchMove:
        case InputActionKind::TouchUp:
            return {"finger", "at"};
        default:
            return {};
    }
}

InputAction ReadAction(const Json& item) {
    if (!item.is_object())
        throw Problem("an action must be an object");
    InputAction action;
    const Json& kind = Member(item, "action");
    if (!kind.is_string())
        throw Problem("\"action\" must be a string");
    const auto name = kind.get<std::string>();
    auto at = std::find(kKindNames.begin(), kKindNames.end(), name);
    if (at == kKindNames.end())
        throw Problem("unknown action \"" + name + "\"");
    action.kind = static_cast<InputActionKind>(at - kKindNames.begin());

    const Json& frame = Member(item, "frame");
    if (!frame.is_number_integer() || frame.get<long long>() < 1 ||
        frame.get<long long>() > kLastFrame)
        throw Problem("\"frame\" must be a whole number from 1");
    action.frame = static_cast<long>(frame.get<long long>());

    const bool needsTarget = !FeedsInputState(action.kind);
    if (needsTarget) {
        const Json& target = Member(item, "target");
        if (!target.is_string() || target.get<std::string>().empty())
            throw Problem("\"target\" must be a scene path");
        action.target = target.get<std::string>();
    }

    const std::set<std::string> extra = ExtraMembers(action.kind);
    for (const auto& [key, value] : item.items())
        if (key != "frame" && key != "action" && (key != "target" || !needsTarget) &&
            !extra.count(key))
            throw Problem("unknown member \"" + key + "\" for " + name);

    switch (action.kind) {
        case InputActionKind::Drag: {
            action.from = Point(item, "from");
            action.to = Point(item, "to");
            if (auto steps = item.find("steps"); steps != item.end()) {
                if (!steps->is_number_integer() || steps->get<long long>() < 1 ||
                    steps->get<long long>() > 10000)
                    throw Problem("\"steps\" must be a whole number from 1 to 10000");
                action.steps = static_cast<int>(steps->get<long long>());
            }
            break;
        }
        case InputActionKind::Move:
            action.amount = {Number(Member(item, "x"), "x"), Number(Member(item, "y"), "y")};
            break;
        case InputActionKind::Scroll:
            action.amount = {Number(Member(item, "dx"), "dx"), Number(Member(item, "dy"), "dy")};
            break;
        case InputActionKind::Type: {
            const Json& text = Member(item, "text");
            if (!text.is_string())
                throw Problem("\"text\" must be a string");
            action.text = text.get<std::string>();
            break;
        }
        case InputActionKind::KeyDown:
        case InputActionKind::KeyUp:
        case InputActionKind::Key: {
            const Json& key = Member(item, "key");
            if (!key.is_string() || key.get<std::string>().empty() ||
                key.get<std::string>().size() > kMaxKeyName)
                throw Problem("\"key\" must be a key name of 1 to " + std::to_string(kMaxKeyName) +
                              " characters");
            action.key = key.get<std::string>();
            break;
        }
        case InputActionKind::TouchDown:
        case InputActionKind::TouchMove:
        case InputActionKind::TouchUp: {
            const Json& finger = Member(item, "finger");
            if (!finger.is_number_integer() || finger.get<long long>() < 0 ||
                finger.get<long long>() > 9)
                throw Problem("\"finger\" must be a whole number from 0 to 9");
            action.finger = static_cast<int>(finger.get<long long>());
            action.at = Point(item, "at");
            break;
        }
        default:
            break;
    }
    return action;
}

}  // namespace

bool FeedsInputState(InputActionKind kind) {
    return kind >= InputActionKind::KeyDown;
}

std::string_view NameOf(InputActionKind kind) {
    return kKindNames[static_cast<std::size_t>(kind)];
}

InputTimelineResult ParseInputTimeline(std::string_view text) {
    Json document;
    try {
        document = Json::parse(text.begin(), text.end());
    } catch (const Json::parse_error& error) {
        // The reader's message names the byte; a line and column say it better.
        std::string what = error.what();
        if (auto colon = what.find("syntax error"); colon != std::string::npos)
            what = what.substr(colon);
        return {std::nullopt, PlaceOf(text, error.byte == 0 ? 0 : error.byte - 1) + ": " + what};
    } catch (const Json::exception& error) {
        // A number too large for any type, for one.
        return {std::nullopt, std::string("not a JSON timeline: ") + error.what()};
    }
    if (!document.is_object() || !document.contains("actions") || !document["actions"].is_array())
        return {std::nullopt, "the timeline must be an object with an array \"actions\""};
    for (const auto& [key, value] : document.items())
        if (key != "actions")
            return {std::nullopt, "unknown member \"" + key + "\" of the timeline"};
    std::vector<InputAction> actions;
    const Json& items = document["actions"];
    for (std::size_t i = 0; i < items.size(); ++i) {
        try {
            InputAction action = ReadAction(items[i]);
            if (action.kind == InputActionKind::Key) {  // a press, released a frame later
                action.kind = InputActionKind::KeyDown;
                actions.push_back(action);
                action.kind = InputActionKind::KeyUp;
                ++action.frame;
            }
            actions.push_back(std::move(action));
        } catch (const Problem& problem) {
            return {std::nullopt, "actions[" + std::to_string(i) + "]: " + problem.what()};
        }
    }
    std::stable_sort(actions.begin(), actions.end(),
                     [](const InputAction& a, const InputAction& b) { return a.frame < b.frame; });
    return {std::move(actions), {}};
}

}  // namespace engine::ui
