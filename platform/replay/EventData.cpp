#include "platform/replay/EventData.h"

#include <bit>
#include <cstring>

namespace replay {

EventFields& EventFields::Number(std::uint64_t value) {
    while (value >= 0x80) {
        data_.push_back(static_cast<std::uint8_t>(value | 0x80));
        value >>= 7;
    }
    data_.push_back(static_cast<std::uint8_t>(value));
    return *this;
}

EventFields& EventFields::Signed(std::int64_t value) {
    // Zig-zag, so small negative numbers stay short.
    const auto bits = static_cast<std::uint64_t>(value);
    return Number((bits << 1) ^ (value < 0 ? ~std::uint64_t{0} : 0));
}

EventFields& EventFields::Float(float value) {
    return Number(std::bit_cast<std::uint32_t>(value));
}

EventFields& EventFields::Double(double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    for (int i = 0; i < 8; ++i)
        data_.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    return *this;
}

EventFields& EventFields::Text(std::string_view text) {
    return Bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

EventFields& EventFields::Bytes(const std::uint8_t* data, std::size_t size) {
    Number(size);
    data_.insert(data_.end(), data, data + size);
    return *this;
}

const std::uint8_t* EventCursor::Take(std::size_t size) {
    if (static_cast<std::size_t>(end_ - at_) < size)
        throw JournalError("an event's fields end early");
    const std::uint8_t* taken = at_;
    at_ += size;
    return taken;
}

std::uint64_t EventCursor::Number() {
    std::uint64_t value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        const std::uint8_t byte = *Take(1);
        if (shift == 63 && byte > 1)
            break;
        value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
        if ((byte & 0x80) == 0)
            return value;
    }
    throw JournalError("a number in an event overflows 64 bits");
}

std::int64_t EventCursor::Signed() {
    const std::uint64_t bits = Number();
    return static_cast<std::int64_t>((bits >> 1) ^ (~(bits & 1) + 1));
}

float EventCursor::Float() {
    const std::uint64_t bits = Number();
    if (bits > 0xffffffffu)
        throw JournalError("a float in an event is out of range");
    return std::bit_cast<float>(static_cast<std::uint32_t>(bits));
}

double EventCursor::Double() {
    const std::uint8_t* bytes = Take(8);
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    return std::bit_cast<double>(bits);
}

std::string EventCursor::Text() {
    const std::vector<std::uint8_t> bytes = Bytes();
    return {bytes.begin(), bytes.end()};
}

std::vector<std::uint8_t> EventCursor::Bytes() {
    const std::uint64_t size = Number();
    if (size > static_cast<std::uint64_t>(end_ - at_))
        throw JournalError("an event's fields end early");
    const std::uint8_t* data = Take(static_cast<std::size_t>(size));
    return {data, data + size};
}

}  // namespace replay
