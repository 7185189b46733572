#pragma once
// A fixed-capacity byte buffer for building and reading socket messages: little-endian
// primitives, length-prefixed strings and byte blocks at one movable position. Every
// failure is an error thrown to the caller. One thread at a time.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Tessel {

class ByteMsgArray {
  public:
    using Bytes = std::vector<std::uint8_t>;

    static constexpr int kDefaultMaxSize = 2048;
    static constexpr const char* kOverLimit = "Init ByteMsgArray 初始化失败，超出字节流最大限制";
    static constexpr const char* kReadSuffix = " 读取数据失败，读取数据超出字节流范围";

    // New zero-filled storage of pMaxSize bytes.
    explicit ByteMsgArray(int pMaxSize);
    // Adopts the caller's array as storage without copying; the maximum stays 2048.
    explicit ByteMsgArray(std::shared_ptr<Bytes> pBytes);

    void InitBytesArray(const Bytes& pBytes, int pLength);
    // One message whose first two bytes hold its total length.
    bool CreateFromSocketBuff(const Bytes& pBytes, int pSize);
    // Copies the first Length bytes to the start of pBytes (which must be large enough).
    bool CopyFromByteArray(Bytes& pBytes, int& pSize) const;

    void WriteBool(bool value) { PutLittleEndian<std::uint16_t>(value ? 1 : 0); }
    void WriteByte(std::uint8_t value) { PutLittleEndian(value); }
    void WriteShort(std::int16_t value) { PutLittleEndian(static_cast<std::uint16_t>(value)); }
    void WriteUShort(std::uint16_t value) { PutLittleEndian(value); }
    void WriteInt(std::int32_t value) { PutLittleEndian(static_cast<std::uint32_t>(value)); }
    void WriteUInt(std::uint32_t value) { PutLittleEndian(value); }
    void WriteFloat(float value) { PutLittleEndian(std::bit_cast<std::uint32_t>(value)); }
    void WriteDouble(double value) { PutLittleEndian(std::bit_cast<std::uint64_t>(value)); }
    void WriteString(std::string_view value);
    void WriteBytes(const std::uint8_t* pBytes, int pLength, bool pIsWriteSize);
    void WriteBytes(const Bytes& pBytes, int pLength, bool pIsWriteSize);
    void WriteBytes(const ByteMsgArray& pByteMsgs, bool pIsWriteSize);

    // A boolean is two bytes; only the first is looked at.
    bool ReadBoolean() { return (GetLittleEndian<std::uint16_t>("ReadBoolean") & 0xFF) != 0; }
    std::uint8_t ReadByte() { return GetLittleEndian<std::uint8_t>("ReadByte"); }
    std::int16_t ReadShort() {
        return static_cast<std::int16_t>(GetLittleEndian<std::uint16_t>("ReadShort"));
    }
    std::uint16_t ReadUShort() { return GetLittleEndian<std::uint16_t>("ReadUShort"); }
    std::int32_t ReadInt() {
        return static_cast<std::int32_t>(GetLittleEndian<std::uint32_t>("ReadInt"));
    }
    std::uint32_t ReadUInt() { return GetLittleEndian<std::uint32_t>("ReadUInt"); }
    float ReadFloat() { return std::bit_cast<float>(GetLittleEndian<std::uint32_t>("ReadFloat")); }
    double ReadDouble() {
        return std::bit_cast<double>(GetLittleEndian<std::uint64_t>("ReadDouble"));
    }
    std::string ReadString();
    Bytes ReadBytes(int byteNum);
    ByteMsgArray ReadBytes();

    // The storage itself, full capacity.
    const Bytes& Buff() const { return Storage(); }
    int Length() const { return mLength; }
    int Postion() const { return mPosition; }
    void SetPostion(int value) { mPosition = value; }
    int MaxSize() const { return mMaxSize; }
    // Moves the storage out, leaving an empty buffer (length and position 0).
    Bytes TakeBuff();

  private:
    // Whether `count` bytes fit between the position and the end of the storage.
    bool Fits(std::size_t count) const {
        return mPosition >= 0 && static_cast<std::size_t>(mPosition) <= Capacity() &&
               count <= Capacity() - static_cast<std::size_t>(mPosition);
    }
    // Stores `count` bytes at the position, or throws a range error changing nothing.
    void Put(const std::uint8_t* data, std::size_t count);
    // Whether `count` bytes can be written at the position within both the storage and
    // the maximum size, so a write needs no other check. False whenever the fast path is
    // off (adopted or not yet materialized storage, a position outside the buffer): the
    // caller then takes the checked path, which behaves the same or throws.
    bool WritesInPlace(std::size_t count) const {
        const std::uint64_t end = static_cast<std::uint32_t>(mPosition) + std::uint64_t{count};
        // The first test folds away for a constant count; it keeps `end` from wrapping.
        return count <= (std::uint64_t{1} << 32) &&
               end <= static_cast<std::uint64_t>(writeEnd_.value);
    }
    // The checked write of a few bytes: every bound, then the maximum size.
    void PutChecked(const std::uint8_t* data, std::size_t count);
    // An unsigned value, byte by byte from the lowest, whatever the host's order.
    template <class U>
    void PutLittleEndian(U bits) {
        std::uint8_t bytes[sizeof(U)];
        for (std::size_t i = 0; i < sizeof(U); ++i)
            bytes[i] = static_cast<std::uint8_t>(bits >> (8 * i));
        if (!WritesInPlace(sizeof(U))) [[unlikely]] {
            PutChecked(bytes, sizeof(U));
            return;
        }
        std::memcpy(mDataBuff.data() + mPosition, bytes, sizeof(U));
        mPosition += static_cast<int>(sizeof(U));
        mLength = mPosition;
    }
    template <class U>
    U GetLittleEndian(const char* tag) {
        NeedReadable(sizeof(U), tag);
        const std::uint8_t* in = Loaded() + mPosition;
        U bits = 0;
        for (std::size_t i = 0; i < sizeof(U); ++i)
            bits = static_cast<U>(bits | static_cast<U>(static_cast<U>(in[i]) << (8 * i)));
        mPosition += static_cast<int>(sizeof(U));
        return bits;
    }
    // Throws the tagged read error unless `count` bytes remain before the length (the
    // length never exceeds the storage).
    void NeedReadable(std::int64_t count, const char* tag) const {
        // A negative position reads as a huge unsigned one; the count test folds away for
        // the constant counts of the primitive reads.
        if (count < 0 || static_cast<std::uint64_t>(static_cast<std::uint32_t>(mPosition)) +
                                 static_cast<std::uint64_t>(count) >
                             static_cast<std::uint64_t>(mLength))
            ThrowRead(tag);
    }
    void CheckBuffSize() const {
        if (mPosition > mMaxSize)
            ThrowOverLimit();
    }
    [[noreturn]] static void ThrowRead(const char* tag);
    [[noreturn]] static void ThrowWriteRange();
    [[noreturn]] static void ThrowOverLimit();
    static std::string ReadOutEx(const std::string& str);

    // A nested block of `count` bytes with the default capacity. Only those bytes are
    // copied now: the zero-filled rest of its storage is made when first needed.
    ByteMsgArray(const std::uint8_t* bytes, int count);

    int mMaxSize = kDefaultMaxSize;
    // The storage, full capacity: an adopted caller's array, else the buffer's own.
    const Bytes& Storage() const {
        if (adopted_)
            return *adopted_;
        if (mDataBuff.size() != capacity_) {
            mDataBuff.resize(capacity_);  // the part not loaded yet is zero
            EnableWritesInPlace();
        }
        return mDataBuff;
    }
    // Turns the one-check write path on where the buffer's own storage is complete.
    void EnableWritesInPlace() const;
    Bytes& Storage() { return const_cast<Bytes&>(std::as_const(*this).Storage()); }
    std::size_t Capacity() const { return adopted_ ? adopted_->size() : capacity_; }
    // The bytes loaded so far; they always cover the logical length.
    const std::uint8_t* Loaded() const { return adopted_ ? adopted_->data() : mDataBuff.data(); }
    std::size_t LoadedSize() const { return adopted_ ? adopted_->size() : mDataBuff.size(); }

    // The buffer's own storage; shorter than capacity_ only in a nested block not yet
    // written to, whose missing tail reads as zero.
    mutable Bytes mDataBuff;
    std::size_t capacity_ = 0;
    // Apart from the position: stored side by side, every write would update both with
    // one wide store that the next write's read of the position cannot be forwarded from.
    int mLength = 0;
    std::shared_ptr<Bytes> adopted_;
    int mPosition = 0;
    // Writes ending at or before this position need no other check: the smaller of the
    // capacity and the maximum size for the buffer's own complete storage, else 0. A
    // moved-from buffer falls back to 0 (its storage went with the move).
    struct WriteEnd {
        int value = 0;
        WriteEnd() = default;
        WriteEnd(const WriteEnd&) = default;
        WriteEnd& operator=(const WriteEnd&) = default;
        WriteEnd(WriteEnd&& other) noexcept : value(std::exchange(other.value, 0)) {}
        WriteEnd& operator=(WriteEnd&& other) noexcept {
            value = std::exchange(other.value, 0);
            return *this;
        }
    };
    mutable WriteEnd writeEnd_;
};

}  // namespace Tessel
