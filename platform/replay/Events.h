#pragma once
// The fields of each event kind (docs/formats.md lists them): how the hooks write an
// event, read it back on replay and name it in a divergence line. Reading throws
// JournalError when the data does not hold the kind's fields.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/replay/Journal.h"

namespace replay {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct SocketConnectEvent {
    std::int64_t socketType = 0;
    std::string error;  // empty: connected
    std::vector<std::uint8_t> Encode() const;
    static SocketConnectEvent Decode(const std::vector<std::uint8_t>& data);
};

// A frame of the socket channel: received (header and payload) or sent (the whole frame).
struct SocketFrameEvent {
    std::int64_t socketType = 0;
    std::vector<std::uint8_t> header;
    std::vector<std::uint8_t> payload;
    std::vector<std::uint8_t> Encode() const;
    static SocketFrameEvent Decode(const std::vector<std::uint8_t>& data);
    std::string Describe() const;
};

struct HttpRequestEvent {
    std::uint64_t id = 0;  // the run's requests counted from 1
    std::string method;
    std::string url;
    Headers headers;  // secrets redacted
    std::vector<std::uint8_t> body;
    std::vector<std::uint8_t> Encode() const;
    static HttpRequestEvent Decode(const std::vector<std::uint8_t>& data);
    std::string Describe() const;
};

struct HttpResponseEvent {
    std::uint64_t id = 0;
    bool atOnce = false;  // completed inside the send, in the frame that sent it
    std::int64_t status = 0;
    std::optional<std::string> error;
    Headers headers;
    std::vector<std::uint8_t> body;
    std::vector<std::uint8_t> Encode() const;
    static HttpResponseEvent Decode(const std::vector<std::uint8_t>& data);
};

struct SdkCallEvent {
    std::string method;
    std::string json;
    std::optional<bool> result;  // what a query answered at once
    std::vector<std::uint8_t> Encode() const;
    static SdkCallEvent Decode(const std::vector<std::uint8_t>& data);
    std::string Describe() const;
};

struct SdkAnswerEvent {
    std::int64_t code = 0;
    std::string func;
    std::string data;
    std::vector<std::uint8_t> Encode() const;
    static SdkAnswerEvent Decode(const std::vector<std::uint8_t>& data);
};

// One call feeding the engine's input state (mouse buttons are keys "mouse0" ...).
struct InputEvent {
    enum class Op : std::uint8_t {
        PressKey = 1,
        ReleaseKey,
        MousePosition,
        Scroll,
        Text,
        TouchDown,
        TouchUp,
    };
    Op op = Op::PressKey;
    std::string text;         // key name or typed text
    std::int64_t number = 0;  // button or finger
    float x = 0, y = 0;
    std::vector<std::uint8_t> Encode() const;
    static InputEvent Decode(const std::vector<std::uint8_t>& data);
};

// One input the window handed to the UI event system: a pointer move, press, release or
// wheel turn at a point of the frame, a selection key, or typed text. The numbers mirror
// the window's own kinds (platform/window/UiInput.h), so the journal needs no window.
struct UiInputEvent {
    enum class Op : std::uint8_t {
        PointerMove = 1,
        PointerPress,
        PointerRelease,
        Scroll,
        Key,
        Text,
        TouchDown,  // a finger put down or moved while down
        TouchUp
    };
    static constexpr std::uint8_t kLastButton = 2;  // left, right, middle
    static constexpr std::uint8_t kLastKey = 6;     // submit ... backspace
    Op op = Op::PointerMove;
    float x = 0, y = 0;              // the pointer or finger
    float scrollX = 0, scrollY = 0;  // wheel steps
    std::uint8_t button = 0;
    std::uint8_t key = 0;
    std::string text;
    std::int32_t finger = 0;  // the touch operations' finger id (written for them alone)
    std::vector<std::uint8_t> Encode() const;
    static UiInputEvent Decode(const std::vector<std::uint8_t>& data);
};

struct ClockEvent {
    enum class Which : std::uint8_t { OsTime = 0, OsClock = 1, OsDate = 2, Realtime = 3 };
    Which which = Which::OsTime;
    double value = 0;
    std::vector<std::uint8_t> Encode() const;
    static ClockEvent Decode(const std::vector<std::uint8_t>& data);
    static const char* Name(Which which);
};

// The system resolver's answer for a host name.
struct HostLookupEvent {
    std::string host;
    std::string address;
    std::string error;  // why it failed; empty when it did not
    std::vector<std::uint8_t> Encode() const;
    static HostLookupEvent Decode(const std::vector<std::uint8_t>& data);
};

std::vector<std::uint8_t> EncodeFrameDelta(float delta);
float DecodeFrameDelta(const std::vector<std::uint8_t>& data);
std::vector<std::uint8_t> EncodeRandomSeed(std::uint64_t seed);
std::uint64_t DecodeRandomSeed(const std::vector<std::uint8_t>& data);

// Reads the event with its kind's fields; JournalError when it does not hold them.
void CheckEvent(const JournalEvent& event);

// A text for a divergence line: at most `limit` bytes, control bytes escaped.
std::string Excerpt(const std::string& text, std::size_t limit = 80);

}  // namespace replay
