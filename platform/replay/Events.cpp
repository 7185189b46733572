#include "platform/replay/Events.h"

#include <cstdio>
#include <limits>
#include <string>

#include "platform/replay/EventData.h"

namespace replay {
namespace {

void PutHeaders(EventFields& fields, const Headers& headers) {
    fields.Number(headers.size());
    for (const auto& [name, value] : headers)
        fields.Text(name).Text(value);
}

Headers ReadHeaders(EventCursor& cursor) {
    const std::uint64_t count = cursor.Number();
    Headers headers;
    // Each header takes at least two bytes, so the count cannot make this loop long.
    for (std::uint64_t i = 0; i < count; ++i) {
        std::string name = cursor.Text();
        headers.emplace_back(std::move(name), cursor.Text());
    }
    return headers;
}

// Refuses data left over after the last field.
template <class Event>
Event Finished(const EventCursor& cursor, Event event) {
    if (!cursor.AtEnd())
        throw JournalError("an event holds more than its fields");
    return event;
}

std::string BytesText(const std::vector<std::uint8_t>& bytes) {
    return Excerpt(std::string(bytes.begin(), bytes.end()), 40);
}

}  // namespace

std::vector<std::uint8_t> SocketConnectEvent::Encode() const {
    return EventFields().Signed(socketType).Text(error).Take();
}

SocketConnectEvent SocketConnectEvent::Decode(const std::vector<std::uint8_t>& data) {
    EventCursor cursor(data);
    SocketConnectEvent event;
    event.socketType = cursor.Signed();
    event.error = cursor.Text();
    return Finished(cursor, std::move(event));
}

std::vector<std::uint8_t> SocketFrameEvent::Encode() const {
    return EventFields().Signed(socketType).Bytes(header).Bytes(payload).Take();
}

SocketFrameEvent SocketFrameEvent::Decode(const std::vector<std::uint8_t>& data) {
    EventCursor cursor(data);
    SocketFrameEvent event;
    event.socketType = cursor.Signed();
    event.header = cursor.Bytes();
    event.payload = cursor.Bytes();
    return Finished(cursor, std::move(event));
}

std::string SocketFrameEvent::Describe() const {
    return "socket " + std::to_string(socketType) + " frame of " +
           std::to_string(header.size() + payload.size()) + " bytes \"" + BytesText(payload) + "\"";
}

std::vector<std::uint8_t> HttpRequestEvent::Encode() const {
    EventFields fields;
    fields.Number(id).Text(method).Text(url);
    PutHeaders(fields, headers);
    return fields.Bytes(body).Take();
}

HttpRequestEvent HttpRequestEvent::Decode(const std::vector<std::uint8_t>& data) {
    EventCursor cursor(data);
    HttpRequestEvent event;
    event.id = cursor.Number();
    event.method = cursor.Text();
    event.url = cursor.Text();
    event.headers = ReadHeaders(cursor);
    event.body = cursor.Bytes();
    return Finished(cursor, std::move(event));
}

std::string HttpRequestEvent::Describe() const {
    std::string text = "http request " + method + " " + Excerpt(url, 200);
    if (!body.empty())
        text += " with a body of " + std::to_string(body.size()) + " bytes";
    return text;
}

std::vector<std::uint8_t> HttpResponseEvent::Encode() const {
    EventFields fields;
    fields.Number(id).Number(atOnce ? 1 : 0).Signed(status).Number(error ? 1 : 0);
    fields.Text(error.value_or(""));
    PutHeaders(fields, headers);
    return fields.Bytes(body).Take();
}

HttpResponseEvent HttpResponseEvent::Decode(const std::vector<std::uint8_t>& data) {
    EventCursor cursor(data);
    HttpResponseEvent event;
    event.id = cursor.Number();
    event.atOnce = cursor.Number() != 0;
    event.status = cursor.Signed();
    const bool failed = cursor.Number() != 0;
    std::string error = cursor.Text();
    if (failed)
        event.error = std::move(error);
    event.headers = ReadHeaders(cursor);
    event.body = cursor.Bytes();
    return Finished(cursor, std::move(event));
}

std::vector<std::uint8_t> SdkCallEvent::Encode() const {
    return EventFields().Text(method).Text(json).Number(result ? (*result ? 2 : 1) : 0).Take();
}

SdkCallEvent SdkCallEvent::Decode(const std::vector<std::uint8_t>& data) {
    EventCursor cursor(data);
    SdkCallEvent event;
    event.method = cursor.Text();
    event.json = cursor.Text();
    const std::uint64_t result = cursor.Number();
    if (result > 2)
        throw JournalError("an SDK call's result is out of range");
    if (result != 0)
        event.result = result == 2;
    return Finished(cursor, std::move(event));
}

std::string SdkCallEvent::Describe() const {
    return "SDK call " + Excerpt(method, 60) + " " + Excerpt(json);
}

std::vector<std::uint8_t> SdkAnswerEvent::Encode() const {
    return EventFields().Signed(code).Text(func).Text(data).Take();
}

SdkAnswerEvent SdkAnswerEvent::Decode(const std::vector<std::uint8_t>& data) {
    EventCursor cursor(data);
    SdkAnswerEvent event;
    event.code = cursor.Signed();
    event.func = cursor.Text();
    event.data = cursor.Text();
    return Finished(cursor, std::move(event));
}

std::vector<std::uint8_t> InputEvent::Encode() const {
    return EventFields()
        .Number(static_cast<std::uint8_t>(op))
        .Text(text)
        .Signed(number)
        .Float(x)
        .Float(y)
        .Take();
}

InputEvent InputEvent::Decode(const std::vector<std::uint8_t>& data) {
    EventCursor cursor(data);
    InputEvent event;
    const std::uint64_t op = cursor.Number();
    if (op < static_cast<std::uint8_t>(Op::PressKey) || op > static_cast<std::uint8_t>(Op::TouchUp))
        throw JournalError("unknown input operation " + std::to_string(op));
    event.op = static_cast<Op>(op);
    event.text = cursor.Text();
    event.number = cursor.Signed();
    event.x = cursor.Float();
    event.y = cursor.Float();
    return Finished(cursor, std::move(event));
}

namespace {
bool IsTouch(UiInputEvent::Op op) {
    return op == UiInputEvent::Op::TouchDown || op == UiInputEvent::Op::TouchUp;
}
}  // namespace

std::vector<std::uint8_t> UiInputEvent::Encode() const {
    EventFields fields;
    fields.Number(static_cast<std::uint8_t>(op))
        .Float(x)
        .Float(y)
        .Float(scrollX)
        .Float(scrollY)
        .Number(button)
        .Number(key)
        .Text(text);
    if (IsTouch(op))
        fields.Number(static_cast<std::uint32_t>(finger));
    return fields.Take();
}

UiInputEvent UiInputEvent::Decode(const std::vector<std::uint8_t>& data) {
    EventCursor cursor(data);
    UiInputEvent event;
    const std::uint64_t op = cursor.Number();
    if (op < static_cast<std::uint8_t>(Op::PointerMove) ||
        op > static_cast<std::uint8_t>(Op::TouchUp))
        throw JournalError("unknown UI input operation " + std::to_string(op));
    event.op = static_cast<Op>(op);
    event.x = cursor.Float();
    event.y = cursor.Float();
    event.scrollX = cursor.Float();
    event.scrollY = cursor.Float();
    const std::uint64_t button = cursor.Number();
    if (button > kLastButton)
        throw JournalError("unknown pointer button " + std::to_string(button));
    event.button = static_cast<std::uint8_t>(button);
    const std::uint64_t key = cursor.Number();
    if (key > kLastKey)
        throw JournalError("unknown UI key " + std::to_string(key));
    event.key = static_cast<std::uint8_t>(key);
    event.text = cursor.Text();
    if (IsTouch(event.op)) {
        const std::uint64_t finger = cursor.Number();
        if (finger > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
            throw JournalError("finger id out of range " + std::to_string(finger));
        event.finger = static_cast<std::int32_t>(finger);
    }
    return Finished(cursor, std::move(event));
}

std::vector<std::uint8_t> ClockEvent::Encode() const {
    return EventFields().Number(static_cast<std::uint8_t>(which)).Double(value).Take();
}

ClockEvent ClockEvent::Decode(const std::vector<std::uint8_t>& data) {
    EventCursor cursor(data);
    ClockEvent event;
    const std::uint64_t which = cursor.Number();
    if (which > static_cast<std::uint8_t>(Which::Realtime))
        throw JournalError("unknown clock " + std::to_string(which));
    event.which = static_cast<Which>(which);
    event.value = cursor.Double();
    return Finished(cursor, std::move(event));
}

const char* ClockEvent::Name(Which which) {
    switch (which) {
        case Which::OsTime:
            return "os.time";
        case Which::OsClock:
            return "os.clock";
        case Which::OsDate:
            return "os.date";
        case Which::Realtime:
            return "Time.realtimeSinceStartup";
    }
    return "";
}

std::vector<std::uint8_t> HostLookupEvent::Encode() const {
    return EventFields().Text(host).Text(address).Text(error).Take();
}

HostLookupEvent HostLookupEvent::Decode(const std::vector<std::uint8_t>& data) {
    EventCursor cursor(data);
    HostLookupEvent event;
    event.host = cursor.Text();
    event.address = cursor.Text();
    event.error = cursor.Text();
    return Finished(cursor, std::move(event));
}

std::vector<std::uint8_t> EncodeFrameDelta(float delta) {
    return EventFields().Float(delta).Take();
}

float DecodeFrameDelta(const std::vector<std::uint8_t>& data) {
    EventCursor cursor(data);
    return Finished(cursor, cursor.Float());
}

std::vector<std::uint8_t> EncodeRandomSeed(std::uint64_t seed) {
    return EventFields().Number(seed).Take();
}

std::uint64_t DecodeRandomSeed(const std::vector<std::uint8_t>& data) {
    EventCursor cursor(data);
    return Finished(cursor, cursor.Number());
}

void CheckEvent(const JournalEvent& event) {
    switch (event.kind) {
        case EventKind::FrameDelta:
            DecodeFrameDelta(event.data);
            break;
        case EventKind::SocketConnect:
            SocketConnectEvent::Decode(event.data);
            break;
        case EventKind::SocketReceived:
        case EventKind::SocketSent:
            SocketFrameEvent::Decode(event.data);
            break;
        case EventKind::HttpResponse:
            HttpResponseEvent::Decode(event.data);
            break;
        case EventKind::HttpRequest:
            HttpRequestEvent::Decode(event.data);
            break;
        case EventKind::SdkAnswer:
            SdkAnswerEvent::Decode(event.data);
            break;
        case EventKind::SdkCall:
            SdkCallEvent::Decode(event.data);
            break;
        case EventKind::Input:
            InputEvent::Decode(event.data);
            break;
        case EventKind::Clock:
            ClockEvent::Decode(event.data);
            break;
        case EventKind::RandomSeed:
            DecodeRandomSeed(event.data);
            break;
        case EventKind::HostLookup:
            HostLookupEvent::Decode(event.data);
            break;
        case EventKind::UiInput:
            UiInputEvent::Decode(event.data);
            break;
    }
}

std::string Excerpt(const std::string& text, std::size_t limit) {
    std::string out;
    for (const char c : text) {
        if (out.size() >= limit) {
            out += "...";
            break;
        }
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f || c == '"' || c == '\\') {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace replay
