#pragma once
// The fields inside one journal event: numbers as varints, floats and doubles by their
// bits, strings and byte runs with their length first. EventFields builds an event's
// data; EventCursor reads it back and throws JournalError instead of reading past the
// event's end, so a damaged journal is refused, never overrun.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/replay/Journal.h"

namespace replay {

class EventFields {
  public:
    EventFields& Number(std::uint64_t value);
    EventFields& Signed(std::int64_t value);
    EventFields& Float(float value);
    EventFields& Double(double value);
    EventFields& Text(std::string_view text);
    EventFields& Bytes(const std::uint8_t* data, std::size_t size);
    EventFields& Bytes(const std::vector<std::uint8_t>& bytes) {
        return Bytes(bytes.data(), bytes.size());
    }
    std::vector<std::uint8_t> Take() { return std::move(data_); }

  private:
    std::vector<std::uint8_t> data_;
};

class EventCursor {
  public:
    explicit EventCursor(const std::vector<std::uint8_t>& data)
        : at_(data.data()), end_(data.data() + data.size()) {}

    std::uint64_t Number();
    std::int64_t Signed();
    float Float();
    double Double();
    std::string Text();
    std::vector<std::uint8_t> Bytes();
    bool AtEnd() const { return at_ == end_; }

  private:
    const std::uint8_t* Take(std::size_t size);
    const std::uint8_t* at_;
    const std::uint8_t* end_;
};

}  // namespace replay
