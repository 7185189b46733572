#pragma once
// The one gzip facility (RFC 1952). Stateless and safe from any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace Tessel {

class ZipLibUtils {
  public:
    // Expanded output beyond this size is refused, so a small hostile stream cannot
    // exhaust memory.
    static constexpr std::size_t kMaxUncompressedSize = std::size_t{1} << 30;

    // The decompressed content of a gzip stream (one or more members, any optional header
    // fields). Logs and returns nullopt for empty input; throws GzipError when the stream
    // is truncated, corrupt, has trailing bytes that are no member, or expands beyond
    // kMaxUncompressedSize (GzipSizeError).
    static std::optional<std::vector<uint8_t>> Uncompress(const std::vector<uint8_t>& pBytes);
    static std::optional<std::vector<uint8_t>> Uncompress(const uint8_t* data, std::size_t size);
    // The same with a smaller limit on the expanded size (GzipSizeError beyond it).
    static std::optional<std::vector<uint8_t>> Uncompress(const uint8_t* data, std::size_t size,
                                                          std::size_t maxSize);

    // pBytes as one gzip stream. Logs and returns nullopt for empty input.
    static std::optional<std::vector<uint8_t>> Compress(const std::vector<uint8_t>& pBytes);
    static std::optional<std::vector<uint8_t>> Compress(const uint8_t* data, std::size_t size);
};

}  // namespace Tessel
