#include "platform/engine/Input.h"

#include <algorithm>
#include <cctype>

#include "platform/engine/Time.h"
#include "platform/replay/Events.h"
#include "platform/replay/Session.h"

namespace engine {

namespace {

using Op = replay::InputEvent::Op;

// Set while a replayed feed is applied.
bool applyingJournal = false;

// A feed is journaled while recording; while replaying only the journal feeds input, so a
// live feed is dropped (false).
bool Journaled(Op op, std::string_view text, int number = 0, Vector2 at = {}) {
    replay::Session* session = replay::Session::Current();
    if (session == nullptr)
        return true;
    if (session == replay::Session::Recording()) {
        session->Add(replay::EventKind::Input,
                     replay::InputEvent{op, std::string(text), number, at.x, at.y}.Encode());
        return true;
    }
    return applyingJournal || replay::Session::Replaying() == nullptr;
}

int Now() {
    return Time::frameCount();
}

// The name in lower case, or "" when it is empty or too long to be a key.
std::string KeyName(std::string_view name) {
    if (name.empty() || name.size() > Input::kMaxKeyNameLength)
        return {};
    std::string lowered(name);
    for (char& c : lowered)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lowered;
}

std::string MouseKey(int button) {
    return button >= 0 && button <= 2 ? "mouse " + std::to_string(button) : std::string();
}

}  // namespace

Input::Key* Input::FindKey(const std::string& name, bool create) {
    if (name.empty())
        return nullptr;
    for (Key& key : keys_)
        if (key.name == name)
            return &key;
    if (!create)
        return nullptr;
    // Entries of released keys make room for new ones.
    std::erase_if(keys_, [](const Key& key) {
        return !key.held && key.downFrame != Now() && key.upFrame != Now();
    });
    if (keys_.size() >= kMaxHeldKeys)
        return nullptr;
    keys_.push_back({name});
    return &keys_.back();
}

bool Input::GetKey(std::string_view name) {
    const Key* key = FindKey(KeyName(name), false);
    return key && key->held;
}

bool Input::GetKeyDown(std::string_view name) {
    const Key* key = FindKey(KeyName(name), false);
    return key && key->downFrame == Now();
}

bool Input::GetKeyUp(std::string_view name) {
    const Key* key = FindKey(KeyName(name), false);
    return key && key->upFrame == Now();
}

bool Input::GetMouseButton(int button) {
    return GetKey(MouseKey(button));
}
bool Input::GetMouseButtonDown(int button) {
    return GetKeyDown(MouseKey(button));
}
bool Input::GetMouseButtonUp(int button) {
    return GetKeyUp(MouseKey(button));
}

void Input::PressKey(std::string_view name) {
    if (!Journaled(Op::PressKey, name))
        return;
    Key* key = FindKey(KeyName(name), true);
    if (!key || key->held)
        return;  // a held key's repeats are not new presses
    key->held = true;
    key->downFrame = Now();
}

void Input::ReleaseKey(std::string_view name) {
    if (!Journaled(Op::ReleaseKey, name))
        return;
    Key* key = FindKey(KeyName(name), false);
    if (!key || !key->held)
        return;
    key->held = false;
    key->upFrame = Now();
}

void Input::PressMouseButton(int button) {
    PressKey(MouseKey(button));
}
void Input::ReleaseMouseButton(int button) {
    ReleaseKey(MouseKey(button));
}

Vector2 Input::mouseScrollDelta() {
    return scrollFrame_ == Now() ? scroll_ : Vector2{};
}

void Input::SetMousePosition(Vector2 position) {
    if (Journaled(Op::MousePosition, {}, 0, position))
        mouse_ = position;
}

void Input::AddScroll(Vector2 delta) {
    if (!Journaled(Op::Scroll, {}, 0, delta))
        return;
    if (scrollFrame_ != Now())
        scroll_ = {};
    scrollFrame_ = Now();
    scroll_ = scroll_ + delta;
}

std::string Input::inputString() {
    return textFrame_ == Now() ? text_ : std::string();
}

void Input::AddText(std::string_view utf8) {
    if (!Journaled(Op::Text, utf8))
        return;
    if (textFrame_ != Now())
        text_.clear();
    textFrame_ = Now();
    if (text_.size() + utf8.size() <= kMaxInputString)
        text_.append(utf8);
}

std::vector<Input::Finger>& Input::Fingers() {
    std::erase_if(fingers_, [](const Finger& finger) {
        return finger.endedFrame >= 0 && finger.endedFrame != Now();
    });
    return fingers_;
}

int Input::touchCount() {
    return static_cast<int>(Fingers().size());
}

Touch Input::GetTouch(int index) {
    const std::vector<Finger>& fingers = Fingers();
    if (index < 0 || index >= static_cast<int>(fingers.size()))
        return {};
    const Finger& finger = fingers[static_cast<std::size_t>(index)];
    const TouchPhase phase = finger.endedFrame == Now()   ? TouchPhase::Ended
                             : finger.beganFrame == Now() ? TouchPhase::Began
                             : finger.movedFrame == Now() ? TouchPhase::Moved
                                                          : TouchPhase::Stationary;
    return {finger.fingerId, finger.position, phase};
}

void Input::TouchDown(int fingerId, Vector2 position) {
    if (!Journaled(Op::TouchDown, {}, fingerId, position))
        return;
    std::vector<Finger>& fingers = Fingers();
    for (Finger& finger : fingers)
        if (finger.fingerId == fingerId && finger.endedFrame < 0) {
            if (!(finger.position == position))
                finger.movedFrame = Now();
            finger.position = position;
            return;
        }
    if (fingers.size() >= kMaxTouches)
        return;
    fingers.push_back({fingerId, position, Now(), -1, -1});
}

void Input::TouchUp(int fingerId, Vector2 position) {
    if (!Journaled(Op::TouchUp, {}, fingerId, position))
        return;
    for (Finger& finger : Fingers())
        if (finger.fingerId == fingerId && finger.endedFrame < 0) {
            finger.position = position;
            finger.endedFrame = Now();
            return;
        }
}

void Input::Replay(const replay::InputEvent& event) {
    applyingJournal = true;
    const Vector2 at{event.x, event.y};
    const int number = static_cast<int>(event.number);
    switch (event.op) {
        case Op::PressKey:
            PressKey(event.text);
            break;
        case Op::ReleaseKey:
            ReleaseKey(event.text);
            break;
        case Op::MousePosition:
            SetMousePosition(at);
            break;
        case Op::Scroll:
            AddScroll(at);
            break;
        case Op::Text:
            AddText(event.text);
            break;
        case Op::TouchDown:
            TouchDown(number, at);
            break;
        case Op::TouchUp:
            TouchUp(number, at);
            break;
    }
    applyingJournal = false;
}

void Input::Reset() {
    keys_.clear();
    fingers_.clear();
    mouse_ = scroll_ = {};
    scrollFrame_ = textFrame_ = -1;
    text_.clear();
}

}  // namespace engine
