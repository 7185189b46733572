#include "bytes/MemoryStream.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace Tessel {

void MemoryStream::SetLength(std::size_t length) {
    EnsureCapacity(length);
    if (length > length_)
        std::fill(buffer_.begin() + length_, buffer_.begin() + length, 0);
    length_ = length;
    position_ = std::min(position_, length_);
}

void MemoryStream::SetCapacity(std::size_t capacity) {
    if (capacity < length_)
        throw std::out_of_range("capacity below the stream length");
    buffer_.resize(capacity);
    buffer_.shrink_to_fit();
}

std::size_t MemoryStream::Read(uint8_t* destination, std::size_t count) {
    std::size_t taken = std::min(count, Available());
    if (taken > 0)
        std::memcpy(destination, buffer_.data() + position_, taken);
    position_ += taken;
    return taken;
}

void MemoryStream::Write(const uint8_t* source, std::size_t count) {
    if (count == 0)
        return;
    if (count > SIZE_MAX - position_)
        throw std::length_error("write past the largest stream size");
    std::size_t end = position_ + count;
    EnsureCapacity(end);
    if (position_ > length_)
        std::fill(buffer_.begin() + length_, buffer_.begin() + position_, 0);
    std::memcpy(buffer_.data() + position_, source, count);
    position_ = end;
    length_ = std::max(length_, end);
}

void MemoryStream::EnsureCapacity(std::size_t needed) {
    if (needed <= buffer_.size())
        return;
    constexpr std::size_t kMinCapacity = 256;
    buffer_.resize(std::max({needed, buffer_.size() * 2, kMinCapacity}));
}

}  // namespace Tessel
