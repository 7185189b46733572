#pragma once
// A growable in-memory byte stream with one position shared by reads and writes.
// The buffer may hold spare capacity beyond the content.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Tessel {

class MemoryStream {
  public:
    MemoryStream() = default;
    // A stream over a copy of the content, positioned at its start.
    explicit MemoryStream(std::vector<uint8_t> content)
        : buffer_(std::move(content)), length_(buffer_.size()) {}

    std::size_t Length() const { return length_; }
    // Truncates, or extends with zero bytes; a position past the new end moves to it.
    void SetLength(std::size_t length);

    std::size_t Position() const { return position_; }
    // The position may lie past the end; a write there first fills the gap with zeros.
    void SetPosition(std::size_t position) { position_ = position; }
    std::size_t Available() const { return position_ < length_ ? length_ - position_ : 0; }

    std::size_t Capacity() const { return buffer_.size(); }
    // Throws std::out_of_range when below the content length.
    void SetCapacity(std::size_t capacity);

    // Copies up to count bytes from the position on and moves past them; returns how many.
    std::size_t Read(uint8_t* destination, std::size_t count);
    // Writes at the position, growing the stream as needed, and moves past the bytes.
    void Write(const uint8_t* source, std::size_t count);

    // The whole buffer, spare capacity included.
    const std::vector<uint8_t>& GetBuffer() const { return buffer_; }
    std::vector<uint8_t> ToArray() const {
        return std::vector<uint8_t>(buffer_.begin(), buffer_.begin() + length_);
    }

  private:
    void EnsureCapacity(std::size_t needed);

    std::vector<uint8_t> buffer_;
    std::size_t length_ = 0;
    std::size_t position_ = 0;
};

}  // namespace Tessel
