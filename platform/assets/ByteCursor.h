#pragma once
// Little-endian reads from a byte span. Callers check remaining() first; a read
// past the end throws std::out_of_range instead of touching memory beyond the span.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>

namespace engine {

class ByteCursor {
  public:
    explicit ByteCursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t remaining() const { return bytes_.size() - position_; }
    std::size_t position() const { return position_; }

    void Skip(std::size_t count) { Take(count); }
    std::uint8_t U8() { return Take(1)[0]; }
    std::uint16_t U16() {
        auto b = Take(2);
        return static_cast<std::uint16_t>(b[0] | b[1] << 8);
    }
    std::uint32_t U32() {
        auto b = Take(4);
        return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 |
               std::uint32_t{b[3]} << 24;
    }
    float F32() {
        std::uint32_t bits = U32();
        float value;
        static_assert(sizeof value == sizeof bits);
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    std::string String(std::size_t length) {
        auto b = Take(length);
        return std::string(b.begin(), b.end());
    }
    std::span<const std::uint8_t> Bytes(std::size_t length) { return Take(length); }

  private:
    std::span<const std::uint8_t> Take(std::size_t count) {
        if (count > remaining())
            throw std::out_of_range("read past the end of the input");
        auto part = bytes_.subspan(position_, count);
        position_ += count;
        return part;
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

}  // namespace engine
