#include "net/socket/ByteMsgArray.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "bytes/TextEncoding.h"

namespace Tessel {
namespace {

std::out_of_range RangeError(const char* what) {
    return std::out_of_range(std::string("ByteMsgArray: ") + what + " outside the storage");
}

// Whether every byte is below 0x80, tested eight at a time.
bool IsAscii(const std::uint8_t* bytes, std::size_t count) {
    std::uint64_t seen = 0;
    std::size_t at = 0;
    for (; at + 8 <= count; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + at, 8);
        seen |= word;
    }
    for (; at < count; ++at)
        seen |= bytes[at];
    return (seen & 0x8080808080808080u) == 0;
}

}  // namespace

ByteMsgArray::ByteMsgArray(int pMaxSize)
    : mMaxSize(pMaxSize),
      mDataBuff(static_cast<std::size_t>(pMaxSize < 0 ? 0 : pMaxSize)),
      capacity_(mDataBuff.size()) {
    if (pMaxSize < 0)
        throw std::invalid_argument("ByteMsgArray: negative size");
    EnableWritesInPlace();
}

ByteMsgArray::ByteMsgArray(std::shared_ptr<Bytes> pBytes)
    : adopted_(pBytes ? std::move(pBytes) : throw std::invalid_argument("ByteMsgArray: null")) {
    mLength = static_cast<int>(adopted_->size());
}

ByteMsgArray::ByteMsgArray(const std::uint8_t* bytes, int count)
    : mDataBuff(bytes, bytes + count), capacity_(kDefaultMaxSize), mLength(count) {
    EnableWritesInPlace();
}

void ByteMsgArray::InitBytesArray(const Bytes& pBytes, int pLength) {
    if (pLength > mMaxSize)
        throw std::length_error(kOverLimit);
    if (pLength < 0 || static_cast<std::size_t>(pLength) > pBytes.size() ||
        static_cast<std::size_t>(pLength) > Capacity())
        throw RangeError("InitBytesArray length");
    std::memcpy(Storage().data(), pBytes.data(), static_cast<std::size_t>(pLength));
    mLength = pLength;
    mPosition = 0;
}

bool ByteMsgArray::CreateFromSocketBuff(const Bytes& pBytes, int) {
    if (pBytes.size() < 2)
        throw RangeError("CreateFromSocketBuff prefix");
    const int total = pBytes[0] | (pBytes[1] << 8);
    if (total == 0) {
        mLength = 0;
        return false;
    }
    if (total > mMaxSize)
        return false;  // the length stays: a rejected prefix never widens what can be read
    if (static_cast<std::size_t>(total) > pBytes.size() ||
        static_cast<std::size_t>(total) > Capacity())
        throw RangeError("CreateFromSocketBuff message");
    std::memcpy(Storage().data(), pBytes.data(), static_cast<std::size_t>(total));
    mLength = total;
    mPosition = 0;
    return true;
}

bool ByteMsgArray::CopyFromByteArray(Bytes& pBytes, int& pSize) const {
    if (pBytes.size() < static_cast<std::size_t>(mLength))
        throw RangeError("CopyFromByteArray target");
    std::memcpy(pBytes.data(), Loaded(), static_cast<std::size_t>(mLength));
    pSize = mLength;
    return true;
}

void ByteMsgArray::EnableWritesInPlace() const {
    const bool complete = !adopted_ && capacity_ != 0 && mDataBuff.size() == capacity_;
    writeEnd_.value =
        complete ? static_cast<int>(std::min<std::size_t>(capacity_, std::max(mMaxSize, 0))) : 0;
}

void ByteMsgArray::PutChecked(const std::uint8_t* data, std::size_t count) {
    Put(data, count);
    CheckBuffSize();
}

void ByteMsgArray::Put(const std::uint8_t* data, std::size_t count) {
    if (!Fits(count))
        ThrowWriteRange();
    if (count != 0)
        std::memmove(Storage().data() + mPosition, data, count);  // may be its own bytes
    mPosition += static_cast<int>(count);
    mLength = mPosition;
}

std::string ByteMsgArray::ReadOutEx(const std::string& str) {
    return str + kReadSuffix;
}

void ByteMsgArray::ThrowRead(const char* tag) {
    throw std::out_of_range(ReadOutEx(tag));
}
void ByteMsgArray::ThrowWriteRange() {
    throw RangeError("write");
}
void ByteMsgArray::ThrowOverLimit() {
    throw std::length_error(kOverLimit);
}

void ByteMsgArray::WriteString(std::string_view value) {
    const std::size_t count = value.size();
    // Prefix and text fit together or nothing is written.
    const bool inPlace = WritesInPlace(4 + count);
    if (!inPlace && (count > static_cast<std::size_t>(INT32_MAX) - 4 || !Fits(4 + count)))
        throw RangeError("string");
    std::uint8_t* out = (inPlace ? mDataBuff.data() : Storage().data()) + mPosition;
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<std::uint8_t>(count >> (8 * i));
    if (count != 0)
        std::memmove(out + 4, value.data(), count);  // may be its own bytes
    mPosition += static_cast<int>(4 + count);
    mLength = mPosition;
    if (!inPlace)
        CheckBuffSize();
}

void ByteMsgArray::WriteBytes(const std::uint8_t* pBytes, int pLength, bool pIsWriteSize) {
    // Prefix and bytes fit together or nothing is written.
    const std::size_t total = (pIsWriteSize ? 2 : 0) + static_cast<std::size_t>(pLength);
    if (pLength >= 0 && WritesInPlace(total)) {
        std::uint8_t* out = mDataBuff.data() + mPosition;
        if (pIsWriteSize) {
            *out++ = static_cast<std::uint8_t>(pLength);
            *out++ = static_cast<std::uint8_t>(pLength >> 8);
        }
        if (pLength != 0)
            std::memmove(out, pBytes, static_cast<std::size_t>(pLength));  // may be its own
        mPosition += static_cast<int>(total);
        mLength = mPosition;
        return;
    }
    if (pLength < 0 || !Fits(total))
        throw RangeError("byte block");
    if (pIsWriteSize) {
        const std::uint8_t prefix[2] = {static_cast<std::uint8_t>(pLength),
                                        static_cast<std::uint8_t>(pLength >> 8)};
        Put(prefix, 2);
    }
    Put(pBytes, static_cast<std::size_t>(pLength));
    CheckBuffSize();
}

void ByteMsgArray::WriteBytes(const Bytes& pBytes, int pLength, bool pIsWriteSize) {
    if (pLength < 0 || static_cast<std::size_t>(pLength) > pBytes.size())
        throw RangeError("byte block source");
    WriteBytes(pBytes.data(), pLength, pIsWriteSize);
}

void ByteMsgArray::WriteBytes(const ByteMsgArray& pByteMsgs, bool pIsWriteSize) {
    WriteBytes(pByteMsgs.Buff(), pByteMsgs.Length(), pIsWriteSize);
}

ByteMsgArray::Bytes ByteMsgArray::TakeBuff() {
    Bytes storage = std::move(Storage());
    if (adopted_) {
        adopted_->clear();
    } else {
        mDataBuff.clear();
        capacity_ = 0;
    }
    EnableWritesInPlace();
    mLength = 0;
    mPosition = 0;
    return storage;
}

std::string ByteMsgArray::ReadString() {
    NeedReadable(4, "ReadString[0]");
    const std::uint8_t* prefix = Loaded() + mPosition;
    const auto count = static_cast<std::int32_t>(prefix[0] | prefix[1] << 8 | prefix[2] << 16 |
                                                 static_cast<std::uint32_t>(prefix[3]) << 24);
    if (count < 0)
        throw std::out_of_range(ReadOutEx("ReadString[1]"));
    NeedReadable(static_cast<std::int64_t>(count) + 4, "ReadString[1]");
    const std::uint8_t* text = prefix + 4;
    const std::uint8_t* end = text + count;
    // ASCII text is valid as it stands; anything else is checked sequence by sequence.
    std::string value = IsAscii(text, static_cast<std::size_t>(count))
                            ? std::string(reinterpret_cast<const char*>(text), end - text)
                            : DecodeUtf8Replacing(text, static_cast<std::size_t>(count));
    mPosition += 4 + count;
    return value;
}

ByteMsgArray::Bytes ByteMsgArray::ReadBytes(int byteNum) {
    NeedReadable(byteNum, "ReadBytes");
    const std::uint8_t* begin = Loaded() + mPosition;
    Bytes value(begin, begin + byteNum);
    mPosition += byteNum;
    return value;
}

ByteMsgArray ByteMsgArray::ReadBytes() {
    const int count = GetLittleEndian<std::uint16_t>("ReadBytes[0]");
    if (count > mMaxSize)
        throw std::out_of_range(ReadOutEx("ReadBytes[1]"));
    // Compared with the maximum, not the length: the block may reach into storage past
    // the logical length, but never past the storage or the new buffer's capacity.
    const std::size_t end = static_cast<std::size_t>(mPosition) + static_cast<std::size_t>(count);
    if (end > Capacity() || count > kDefaultMaxSize)
        throw RangeError("nested byte block");
    const std::uint8_t* source = end <= LoadedSize() ? Loaded() : Storage().data();
    ByteMsgArray block(source + mPosition, count);
    mPosition += count;
    return block;
}

}  // namespace Tessel
