#include "platform/ui/InputTimelinePlayer.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/Input.h"
#include "platform/engine/Log.h"
#include "platform/engine/NearestNames.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/InputField.h"

namespace engine::ui {

void InputTimelinePlayer::Update() {
    // Time::frameCount counts the frames before this one.
    const long frame = Time::frameCount() + 1;
    while (next_ < actions_.size() && actions_[next_].frame <= frame)
        Perform(actions_[next_++]);
}

std::string InputTimelinePlayer::FirstPending() const {
    if (next_ >= actions_.size())
        return "";
    const InputAction& action = actions_[next_];
    const std::string what = !FeedsInputState(action.kind) ? action.target
                             : action.key.empty() ? "finger " + std::to_string(action.finger)
                                                  : action.key;
    return "frame " + std::to_string(action.frame) + ": " + std::string(NameOf(action.kind)) +
           " \"" + what + "\"";
}

namespace {

// The paths ("Canvas/Menu/Boost") of the active objects, at most kMostPaths of them: the
// names a missing target may have meant.
std::vector<std::string> ActivePaths() {
    constexpr std::size_t kMostPaths = 10000;
    std::vector<std::string> paths;
    std::vector<std::pair<const Node*, std::string>> pending;
    for (const Node* root : Engine::Get().roots())
        pending.emplace_back(root, root->sceneObject().name());
    while (!pending.empty() && paths.size() < kMostPaths) {
        auto [node, path] = std::move(pending.back());
        pending.pop_back();
        if (!node->sceneObject().activeInHierarchy())
            continue;
        for (const Node* child : node->children())
            pending.emplace_back(child, path + "/" + child->sceneObject().name());
        paths.push_back(std::move(path));
    }
    return paths;
}

}  // namespace

void InputTimelinePlayer::Fail(const InputAction& action, const std::string& what) {
    const std::string line = "frame " + std::to_string(action.frame) + ": " + what;
    Log::Error("input timeline: " + line);
    if (firstFailure_.empty())
        firstFailure_ = line;
}

void InputTimelinePlayer::Perform(const InputAction& action) {
    if (FeedsInputState(action.kind)) {
        FeedInputState(action);
        return;
    }
    SceneObject* object = SceneObject::Find(action.target);
    if (!object) {
        Fail(action, std::string(NameOf(action.kind)) + ": no active object at \"" + action.target +
                         "\"" + DidYouMean(action.target, ActivePaths()));
        return;
    }
    EventSystem& events = EventSystem::current();
    switch (action.kind) {
        case InputActionKind::Click:
            events.Click(object);
            break;
        case InputActionKind::PointerDown:
            events.PointerDown(object);
            break;
        case InputActionKind::PointerUp:
            events.PointerUp(object);
            break;
        case InputActionKind::PointerEnter:
            events.PointerEnter(object);
            break;
        case InputActionKind::PointerExit:
            events.PointerExit(object);
            break;
        case InputActionKind::Drag:
            events.Drag(object, action.from, action.to, action.steps);
            break;
        case InputActionKind::Move:
            events.Move(object, action.amount.x, action.amount.y);
            break;
        case InputActionKind::Scroll:
            events.Scroll(object, action.amount.x, action.amount.y);
            break;
        case InputActionKind::Submit:
            events.Submit(object);
            break;
        case InputActionKind::Cancel:
            events.Cancel(object);
            break;
        case InputActionKind::Select:
            events.Select(object);
            break;
        case InputActionKind::Type:
            if (auto* field = object->GetComponent<InputField>()) {
                events.Select(object);
                field->ActivateInputField();
                field->TypeText(action.text);
            } else {
                Fail(action, "Type: no input field at \"" + action.target + "\"");
            }
            break;
        case InputActionKind::KeyDown:
        case InputActionKind::KeyUp:
        case InputActionKind::Key:
        case InputActionKind::TouchDown:
        case InputActionKind::TouchMove:
        case InputActionKind::TouchUp:
            break;  // fed above
    }
}

void InputTimelinePlayer::FeedInputState(const InputAction& action) {
    switch (action.kind) {
        case InputActionKind::KeyDown:
            Input::PressKey(action.key);
            break;
        case InputActionKind::KeyUp:
            Input::ReleaseKey(action.key);
            break;
        case InputActionKind::TouchDown:
        case InputActionKind::TouchMove:
            Input::TouchDown(action.finger, action.at);
            EventSystem::current().TouchDown(action.finger, action.at);
            break;
        case InputActionKind::TouchUp:
            Input::TouchUp(action.finger, action.at);
            EventSystem::current().TouchUp(action.finger, action.at);
            break;
        default:
            break;
    }
}

InputTimelinePlayer* StartInputTimeline(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read the input timeline " + path);
    std::ostringstream text;
    text << file.rdbuf();
    InputTimelineResult parsed = ParseInputTimeline(text.str());
    if (!parsed.actions)
        throw std::runtime_error(path + ": " + parsed.error);
    SceneObject* object = SceneObject::Create("InputTimeline");
    Engine::DontDestroyOnLoad(object);
    return object->AddComponent<InputTimelinePlayer>(std::move(*parsed.actions));
}

}  // namespace engine::ui
