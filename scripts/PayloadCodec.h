#pragma once
// The field encodings of a script package payload: 32-bit signed little-endian
// integers and strings prefixed by their byte count as a 7-bit variable-length integer.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tessel {

// A payload field that cannot be read: it runs past the end or is malformed.
class ScriptPackageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Reads fields front to back; never reads past its input, throws ScriptPackageError instead.
class PayloadReader {
  public:
    explicit PayloadReader(std::span<const std::uint8_t> data) : data_(data) {}

    std::int32_t ReadInt32(const char* field);
    std::string ReadString(const char* field);
    // A byte run of the given length; the result views the reader's input.
    std::span<const std::uint8_t> ReadBytes(std::size_t length, const char* field);
    std::size_t remaining() const { return data_.size() - position_; }

  private:
    std::uint32_t ReadLength(const char* field);
    void Require(std::size_t length, const char* field) const;

    std::span<const std::uint8_t> data_;
    std::size_t position_ = 0;
};

class PayloadWriter {
  public:
    explicit PayloadWriter(std::size_t initialCapacity) { bytes_.reserve(initialCapacity); }

    void WriteInt32(std::int32_t value);
    void WriteString(const std::string& text);
    void WriteBytes(std::span<const std::uint8_t> bytes);
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

  private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace Tessel
