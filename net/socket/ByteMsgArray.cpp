#include "net/socket/ByteMsgArray.h"

#include <bit>
#include <cstring>
#include <stdexcept>
#include <type_traits>

#include "bytes/TextEncoding.h"

namespace Tessel {
namespace {

template <class T>
using Unsigned = std::make_unsigned_t<T>;

// The unsigned integer of a value's width holding its bits.
template <class T>
auto RawBits(T value) {
    if constexpr (std::is_same_v<T, float>)
        return std::bit_cast<std::uint32_t>(value);
    else if constexpr (std::is_same_v<T, double>)
        return std::bit_cast<std::uint64_t>(value);
    else
        return static_cast<Unsigned<T>>(value);
}

std::out_of_range RangeError(const char* what) {
    return std::out_of_range(std::string("ByteMsgArray: ") + what + " outside the storage");
}

}  // namespace

ByteMsgArray::ByteMsgArray(int pMaxSize)
    : mMaxSize(pMaxSize), mDataBuff(std::make_shared<Bytes>(pMaxSize < 0 ? 0 : pMaxSize)) {
    if (pMaxSize < 0)
        throw std::invalid_argument("ByteMsgArray: negative size");
}

ByteMsgArray::ByteMsgArray(std::shared_ptr<Bytes> pBytes)
    : mDataBuff(pBytes ? std::move(pBytes) : throw std::invalid_argument("ByteMsgArray: null")),
      mLength(static_cast<int>(mDataBuff->size())) {}

void ByteMsgArray::InitBytesArray(const Bytes& pBytes, int pLength) {
    if (pLength > mMaxSize)
        throw std::length_error(kOverLimit);
    if (pLength < 0 || static_cast<std::size_t>(pLength) > pBytes.size() ||
        static_cast<std::size_t>(pLength) > mDataBuff->size())
        throw RangeError("InitBytesArray length");
    std::memcpy(mDataBuff->data(), pBytes.data(), static_cast<std::size_t>(pLength));
    mLength = pLength;
    mPosition = 0;
}

bool ByteMsgArray::CreateFromSocketBuff(const Bytes& pBytes, int) {
    if (pBytes.size() < 2)
        throw RangeError("CreateFromSocketBuff prefix");
    const int total = pBytes[0] | (pBytes[1] << 8);
    if (total == 0 || total > mMaxSize) {
        // The length is left as it was: a rejected prefix never widens what can be read.
        return false;
    }
    if (static_cast<std::size_t>(total) > pBytes.size() ||
        static_cast<std::size_t>(total) > mDataBuff->size())
        throw RangeError("CreateFromSocketBuff message");
    std::memcpy(mDataBuff->data(), pBytes.data(), static_cast<std::size_t>(total));
    mLength = total;
    mPosition = 0;
    return true;
}

bool ByteMsgArray::CopyFromByteArray(Bytes& pBytes, int& pSize) const {
    if (pBytes.size() < static_cast<std::size_t>(mLength))
        throw RangeError("CopyFromByteArray target");
    std::memcpy(pBytes.data(), mDataBuff->data(), static_cast<std::size_t>(mLength));
    pSize = mLength;
    return true;
}

void ByteMsgArray::Put(const std::uint8_t* data, std::size_t count) {
    if (mPosition < 0 || static_cast<std::size_t>(mPosition) > mDataBuff->size() ||
        count > mDataBuff->size() - static_cast<std::size_t>(mPosition))
        throw RangeError("write");
    if (count != 0)
        std::memmove(mDataBuff->data() + mPosition, data, count);  // may be its own bytes
    mPosition += static_cast<int>(count);
    mLength = mPosition;
}

template <class T>
void ByteMsgArray::PutLittleEndian(T value) {
    auto bits = RawBits(value);
    std::uint8_t bytes[sizeof(T)];
    for (std::size_t i = 0; i < sizeof(T); ++i)
        bytes[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    Put(bytes, sizeof(T));
    CheckBuffSize();
}

void ByteMsgArray::CheckBuffSize() const {
    if (mPosition > mMaxSize)
        throw std::length_error(kOverLimit);
}

void ByteMsgArray::NeedReadable(std::int64_t count, const char* tag) const {
    if (count < 0 || static_cast<std::int64_t>(mPosition) + count > mLength)
        throw std::out_of_range(ReadOutEx(tag));
    if (mPosition < 0 || static_cast<std::size_t>(mPosition + count) > mDataBuff->size())
        throw RangeError("read");
}

std::string ByteMsgArray::ReadOutEx(const std::string& str) {
    return str + kReadSuffix;
}

template <class T>
T ByteMsgArray::GetLittleEndian(const char* tag) {
    NeedReadable(sizeof(T), tag);
    decltype(RawBits(T{})) bits = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        bits |= static_cast<decltype(bits)>((*mDataBuff)[mPosition + i]) << (8 * i);
    mPosition += sizeof(T);
    if constexpr (std::is_floating_point_v<T>)
        return std::bit_cast<T>(bits);
    else
        return static_cast<T>(bits);
}

void ByteMsgArray::WriteBool(bool value) {
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value ? 1 : 0), 0};
    Put(bytes, 2);
    CheckBuffSize();
}
void ByteMsgArray::WriteByte(std::uint8_t value) {
    PutLittleEndian(value);
}
void ByteMsgArray::WriteShort(std::int16_t value) {
    PutLittleEndian(value);
}
void ByteMsgArray::WriteUShort(std::uint16_t value) {
    PutLittleEndian(value);
}
void ByteMsgArray::WriteInt(std::int32_t value) {
    PutLittleEndian(value);
}
void ByteMsgArray::WriteUInt(std::uint32_t value) {
    PutLittleEndian(value);
}
void ByteMsgArray::WriteFloat(float value) {
    PutLittleEndian(value);
}
void ByteMsgArray::WriteDouble(double value) {
    PutLittleEndian(value);
}

void ByteMsgArray::WriteString(std::string_view value) {
    // Prefix and text are one write: a text that does not fit changes nothing.
    const std::size_t count = value.size();
    if (count > static_cast<std::size_t>(INT32_MAX) - 4)
        throw RangeError("string");
    Bytes encoded(4 + count);
    for (std::size_t i = 0; i < 4; ++i)
        encoded[i] = static_cast<std::uint8_t>(count >> (8 * i));
    std::memcpy(encoded.data() + 4, value.data(), count);
    Put(encoded.data(), encoded.size());
    CheckBuffSize();
}

void ByteMsgArray::WriteBytes(const std::uint8_t* pBytes, int pLength, bool pIsWriteSize) {
    if (pLength < 0)
        throw RangeError("byte block length");
    const int start = mPosition;
    const int startLength = mLength;
    if (pIsWriteSize) {
        const std::uint8_t prefix[2] = {static_cast<std::uint8_t>(pLength),
                                        static_cast<std::uint8_t>(pLength >> 8)};
        Put(prefix, 2);
    }
    try {
        Put(pBytes, static_cast<std::size_t>(pLength));
    } catch (...) {
        mPosition = start;
        mLength = startLength;
        throw;
    }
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
    Bytes storage = std::move(*mDataBuff);
    mDataBuff->clear();
    mLength = 0;
    mPosition = 0;
    return storage;
}

bool ByteMsgArray::ReadBoolean() {
    NeedReadable(2, "ReadBoolean");
    const bool value = (*mDataBuff)[mPosition] != 0;
    mPosition += 2;
    return value;
}
std::uint8_t ByteMsgArray::ReadByte() {
    return GetLittleEndian<std::uint8_t>("ReadByte");
}
std::int16_t ByteMsgArray::ReadShort() {
    return GetLittleEndian<std::int16_t>("ReadShort");
}
std::uint16_t ByteMsgArray::ReadUShort() {
    return GetLittleEndian<std::uint16_t>("ReadUShort");
}
std::int32_t ByteMsgArray::ReadInt() {
    return GetLittleEndian<std::int32_t>("ReadInt");
}
std::uint32_t ByteMsgArray::ReadUInt() {
    return GetLittleEndian<std::uint32_t>("ReadUInt");
}
float ByteMsgArray::ReadFloat() {
    return GetLittleEndian<float>("ReadFloat");
}
double ByteMsgArray::ReadDouble() {
    return GetLittleEndian<double>("ReadDouble");
}

std::string ByteMsgArray::ReadString() {
    NeedReadable(4, "ReadString[0]");
    const int start = mPosition;
    const std::int32_t count = GetLittleEndian<std::int32_t>("ReadString[0]");
    mPosition = start;
    if (count < 0)
        throw std::out_of_range(ReadOutEx("ReadString[1]"));
    NeedReadable(static_cast<std::int64_t>(count) + 4, "ReadString[1]");
    const std::uint8_t* text = mDataBuff->data() + mPosition + 4;
    std::string value = DecodeUtf8Replacing(text, static_cast<std::size_t>(count));
    mPosition += 4 + count;
    return value;
}

ByteMsgArray::Bytes ByteMsgArray::ReadBytes(int byteNum) {
    NeedReadable(byteNum, "ReadBytes");
    const auto begin = mDataBuff->begin() + mPosition;
    Bytes value(begin, begin + byteNum);
    mPosition += byteNum;
    return value;
}

ByteMsgArray ByteMsgArray::ReadBytes() {
    NeedReadable(2, "ReadBytes[0]");
    const int count = GetLittleEndian<std::uint16_t>("ReadBytes[0]");
    if (count > mMaxSize)
        throw std::out_of_range(ReadOutEx("ReadBytes[1]"));
    // Compared with the maximum, not the length: the block may reach into storage past
    // the logical length, but never past the storage or the new buffer's capacity.
    if (static_cast<std::size_t>(mPosition) + count > mDataBuff->size() || count > kDefaultMaxSize)
        throw RangeError("nested byte block");
    ByteMsgArray block(kDefaultMaxSize);
    std::memcpy(block.mDataBuff->data(), mDataBuff->data() + mPosition,
                static_cast<std::size_t>(count));
    block.mLength = count;
    mPosition += count;
    return block;
}

}  // namespace Tessel
