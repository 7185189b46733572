#pragma once
// A holder of a byte array handed between the HTTP layer, the scripts and the helpers.
// The array is shared with whoever supplied it, never copied; it may be absent (null),
// for example after a failed decompression.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/web/WebRequest.h"

namespace Tessel {

class ByteArray {
  public:
    using Bytes = std::shared_ptr<std::vector<uint8_t>>;

    explicit ByteArray(Bytes bytes) : _bytes(std::move(bytes)) {}
    explicit ByteArray(std::vector<uint8_t> bytes)
        : _bytes(std::make_shared<std::vector<uint8_t>>(std::move(bytes))) {}

    const Bytes& bytes() const { return _bytes; }
    // Zero when there is no array.
    int Length() const { return _bytes ? static_cast<int>(_bytes->size()) : 0; }

    // Replaces the content by its gunzipped form, the first time only. The content becomes
    // null when it does not decompress (the failure is logged).
    void UnCompress();
    // Replaces the content by its gzip form; every call compresses again.
    void Compress();

    // Empty texts when there is no array.
    std::string ToBase64String() const;
    // The content as UTF-8, malformed sequences replaced by U+FFFD.
    std::string ToUTF8String() const;
    // The content in the platform's default text encoding, which is UTF-8 here.
    std::string ToEncodingString() const { return ToUTF8String(); }

    static ByteArray CreateFromUtf8(const std::string& text);
    // Throws EncodingError when the text is not valid Base64.
    static ByteArray CreateFromBase64(const std::string& text);
    // A copy of the downloaded bytes; nullopt when there is no request, it has not
    // finished, or it finished with an error.
    static std::optional<ByteArray> CreateFromWWW(const std::shared_ptr<engine::WebRequest>& www);
    // A second holder of the same array.
    static ByteArray Copy(const ByteArray& other) { return ByteArray(other._bytes); }

  private:
    Bytes _bytes;
    bool _unCompressFlag = false;
};

}  // namespace Tessel
