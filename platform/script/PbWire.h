#pragma once
// The protobuf wire format at its lowest level: varints, zig-zag, fixed-size little-endian
// values and tags, written to a growing string and read from a bounded range. Readers
// never look past their end; a value cut short or a varint longer than ten bytes reads as
// a failure, never as a guess.

#include <cstdint>
#include <cstring>
#include <string>

namespace script::pbwire {

enum WireType : uint32_t {
    kVarint = 0,
    kFixed64 = 1,
    kBytes = 2,
    kGroupStart = 3,
    kGroupEnd = 4,
    kFixed32 = 5,
};

inline uint64_t ZigZag(int64_t value) {
    return (static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63);
}
inline int64_t UnZigZag(uint64_t value) {
    return static_cast<int64_t>(value >> 1) ^ -static_cast<int64_t>(value & 1);
}
inline uint32_t ZigZag32(int32_t value) {
    return (static_cast<uint32_t>(value) << 1) ^ static_cast<uint32_t>(value >> 31);
}
inline int32_t UnZigZag32(uint32_t value) {
    return static_cast<int32_t>(value >> 1) ^ -static_cast<int32_t>(value & 1);
}

inline uint32_t FloatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}
inline float BitsFloat(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}
inline uint64_t DoubleBits(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    return bits;
}
inline double BitsDouble(uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
}

inline int VarintSize(uint64_t value) {
    int size = 1;
    while (value >= 0x80) {
        value >>= 7;
        ++size;
    }
    return size;
}

// Writes a varint at `out` (room for ten bytes); returns the bytes written.
inline int PutVarint(char* out, uint64_t value) {
    int i = 0;
    while (value >= 0x80) {
        out[i++] = static_cast<char>(value | 0x80);
        value >>= 7;
    }
    out[i++] = static_cast<char>(value);
    return i;
}

inline void AppendVarint(std::string& out, uint64_t value) {
    char bytes[10];
    out.append(bytes, static_cast<size_t>(PutVarint(bytes, value)));
}
inline void AppendFixed32(std::string& out, uint32_t value) {
    char bytes[4];
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>(value >> (8 * i));
    out.append(bytes, 4);
}
inline void AppendFixed64(std::string& out, uint64_t value) {
    char bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<char>(value >> (8 * i));
    out.append(bytes, 8);
}
inline void AppendTag(std::string& out, uint32_t number, WireType type) {
    AppendVarint(out, (uint64_t{number} << 3) | type);
}
inline void AppendBytes(std::string& out, const char* data, size_t size) {
    AppendVarint(out, size);
    out.append(data, size);
}

// A length-delimited value whose length is known only once it is written: Begin keeps one
// byte for the length, End writes it there, moving the body when it needs more bytes.
inline size_t BeginLength(std::string& out) {
    out.push_back('\0');
    return out.size();
}
inline void EndLength(std::string& out, size_t bodyStart) {
    const size_t length = out.size() - bodyStart;
    const int size = VarintSize(length);
    if (size > 1) {
        out.insert(bodyStart, static_cast<size_t>(size - 1), '\0');
    }
    PutVarint(&out[bodyStart - 1], length);
}

// A cursor over [pos, end). Each Read returns false, leaving the cursor unspecified, when
// the value is cut short or malformed.
struct Reader {
    const char* pos;
    const char* end;

    size_t left() const { return static_cast<size_t>(end - pos); }
    bool done() const { return pos >= end; }

    bool ReadVarint(uint64_t& value) {
        uint64_t result = 0;
        for (int shift = 0; shift < 70; shift += 7) {
            if (pos >= end)
                return false;
            const auto byte = static_cast<uint8_t>(*pos++);
            // The tenth byte holds only the top bit of a 64-bit value.
            if (shift == 63 && byte > 1)
                return false;
            result |= uint64_t{byte & 0x7fu} << shift;
            if (byte < 0x80) {
                value = result;
                return true;
            }
        }
        return false;
    }
    bool ReadFixed32(uint32_t& value) {
        if (left() < 4)
            return false;
        value = 0;
        for (int i = 0; i < 4; ++i)
            value |= uint32_t{static_cast<uint8_t>(pos[i])} << (8 * i);
        pos += 4;
        return true;
    }
    bool ReadFixed64(uint64_t& value) {
        if (left() < 8)
            return false;
        value = 0;
        for (int i = 0; i < 8; ++i)
            value |= uint64_t{static_cast<uint8_t>(pos[i])} << (8 * i);
        pos += 8;
        return true;
    }
    // A length-delimited value: its bytes, which lie inside the range.
    bool ReadBytes(const char*& data, size_t& size) {
        uint64_t length = 0;
        if (!ReadVarint(length) || length > left())
            return false;
        data = pos;
        size = static_cast<size_t>(length);
        pos += size;
        return true;
    }
    // A tag: field number 1..2^29-1 and a wire type 0..5.
    bool ReadTag(uint32_t& number, WireType& type) {
        uint64_t tag = 0;
        if (!ReadVarint(tag) || tag > 0xffffffffu || (tag & 7) > 5 || (tag >> 3) == 0)
            return false;
        number = static_cast<uint32_t>(tag >> 3);
        type = static_cast<WireType>(tag & 7);
        return true;
    }
    // Skips the value of a field whose tag was just read; a group is skipped to its
    // matching end tag, nested at most `depth` deep.
    bool Skip(uint32_t number, WireType type, int depth = 100) {
        uint64_t ignored = 0;
        uint32_t ignored32 = 0;
        const char* data = nullptr;
        size_t size = 0;
        switch (type) {
            case kVarint:
                return ReadVarint(ignored);
            case kFixed64:
                return ReadFixed64(ignored);
            case kFixed32:
                return ReadFixed32(ignored32);
            case kBytes:
                return ReadBytes(data, size);
            case kGroupStart: {
                if (depth <= 0)
                    return false;
                uint32_t inner = 0;
                WireType innerType = kVarint;
                while (ReadTag(inner, innerType)) {
                    if (innerType == kGroupEnd)
                        return inner == number;
                    if (!Skip(inner, innerType, depth - 1))
                        return false;
                }
                return false;
            }
            case kGroupEnd:
                return false;
        }
        return false;
    }
};

}  // namespace script::pbwire
