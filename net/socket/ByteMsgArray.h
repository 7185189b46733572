#pragma once
// A fixed-capacity byte buffer for building and reading socket messages: little-endian
// primitives, length-prefixed strings and byte blocks at one movable position. Every
// failure is an error thrown to the caller. One thread at a time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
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

    void WriteBool(bool value);
    void WriteByte(std::uint8_t value);
    void WriteShort(std::int16_t value);
    void WriteUShort(std::uint16_t value);
    void WriteInt(std::int32_t value);
    void WriteUInt(std::uint32_t value);
    void WriteFloat(float value);
    void WriteDouble(double value);
    void WriteString(std::string_view value);
    void WriteBytes(const std::uint8_t* pBytes, int pLength, bool pIsWriteSize);
    void WriteBytes(const Bytes& pBytes, int pLength, bool pIsWriteSize);
    void WriteBytes(const ByteMsgArray& pByteMsgs, bool pIsWriteSize);

    bool ReadBoolean();
    std::uint8_t ReadByte();
    std::int16_t ReadShort();
    std::uint16_t ReadUShort();
    std::int32_t ReadInt();
    std::uint32_t ReadUInt();
    float ReadFloat();
    double ReadDouble();
    std::string ReadString();
    Bytes ReadBytes(int byteNum);
    ByteMsgArray ReadBytes();

    // The storage itself, full capacity.
    const Bytes& Buff() const { return *mDataBuff; }
    int Length() const { return mLength; }
    int Postion() const { return mPosition; }
    void SetPostion(int value) { mPosition = value; }
    int MaxSize() const { return mMaxSize; }
    // Moves the storage out, leaving an empty buffer (length and position 0).
    Bytes TakeBuff();

  private:
    // Stores `count` bytes at the position, or throws a range error changing nothing.
    void Put(const std::uint8_t* data, std::size_t count);
    template <class T>
    void PutLittleEndian(T value);
    template <class T>
    T GetLittleEndian(const char* tag);
    // Throws the tagged read error unless `count` bytes remain before the length.
    void NeedReadable(std::int64_t count, const char* tag) const;
    void CheckBuffSize() const;
    static std::string ReadOutEx(const std::string& str);

    int mMaxSize = kDefaultMaxSize;
    std::shared_ptr<Bytes> mDataBuff;
    int mLength = 0;
    int mPosition = 0;
};

}  // namespace Tessel
