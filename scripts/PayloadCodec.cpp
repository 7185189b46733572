/*
 * Turns payload fields into values and back. A read first checks that enough bytes are left, then
 * takes them and moves position_ on, so fields must be read in the order in which they were
 * written. ReadString goes through ReadLength and then ReadBytes, while the writer appends to one
 * growing vector.
 */
#include "scripts/PayloadCodec.h"

#include <limits>

namespace Tessel {
namespace {

// Five groups of seven bits are enough for any 31-bit length; a fifth byte that still has its high
// bit set is rejected.
constexpr int kMaxLengthBytes = 5;

}  // namespace

void PayloadReader::Require(std::size_t length, const char* field) const {
    // Comparing with what is left, instead of adding to position_, keeps a huge length from
    // wrapping around.
    if (length > remaining()) {
        throw ScriptPackageError(std::string("the package ends inside the field ") + field);
    }
}

std::int32_t PayloadReader::ReadInt32(const char* field) {
    Require(4, field);
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        value |= static_cast<std::uint32_t>(data_[position_ + i]) << (8 * i);
    }
    position_ += 4;
    return static_cast<std::int32_t>(value);
}

std::uint32_t PayloadReader::ReadLength(const char* field) {
    std::uint64_t value = 0;
    for (int i = 0; i < kMaxLengthBytes; ++i) {
        Require(1, field);
        const std::uint8_t byte = data_[position_++];
        // Low groups come first: 0xAC 0x02 gives 44 + (2 << 7) = 300. The 64-bit value has room
        // for the 35 bits that five bytes can carry.
        value |= static_cast<std::uint64_t>(byte & 0x7F) << (7 * i);
        if ((byte & 0x80) == 0) {
            // Five bytes can encode more than INT32_MAX; leaving the loop then leads to the throw
            // below.
            if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
                break;
            }
            return static_cast<std::uint32_t>(value);
        }
    }
    throw ScriptPackageError(std::string("the length of the field ") + field + " is malformed");
}

std::string PayloadReader::ReadString(const char* field) {
    const std::uint32_t length = ReadLength(field);
    const std::span<const std::uint8_t> bytes = ReadBytes(length, field);
    return std::string(bytes.begin(), bytes.end());
}

std::span<const std::uint8_t> PayloadReader::ReadBytes(std::size_t length, const char* field) {
    Require(length, field);
    const std::span<const std::uint8_t> bytes = data_.subspan(position_, length);
    position_ += length;
    return bytes;
}

void PayloadWriter::WriteInt32(std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        bytes_.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    }
}

void PayloadWriter::WriteString(const std::string& text) {
    auto length = static_cast<std::uint32_t>(text.size());
    while (length >= 0x80) {
        // The cast keeps the low eight bits: for 300, 0x12C | 0x80 is 0x1AC, stored as 0xAC, and
        // the remaining 2 ends the prefix.
        bytes_.push_back(static_cast<std::uint8_t>(length | 0x80));
        length >>= 7;
    }
    bytes_.push_back(static_cast<std::uint8_t>(length));
    bytes_.insert(bytes_.end(), text.begin(), text.end());
}

void PayloadWriter::WriteBytes(std::span<const std::uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

}  // namespace Tessel
