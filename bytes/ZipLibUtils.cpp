#include "bytes/ZipLibUtils.h"

#include <libdeflate.h>

#include <algorithm>
#include <memory>

#include "bytes/ByteErrors.h"
#include "core/TesselDebug.h"

namespace Tessel {
namespace {

constexpr int kCompressionLevel = 6;
constexpr std::size_t kMinMemberSize = 18;  // 10-byte header, empty block, 8-byte trailer
constexpr std::size_t kMinOutputCapacity = 4096;
// Deflate cannot expand data by more than about 1032:1, so a size hint above that
// ratio is a lie and is not used for allocation.
constexpr std::size_t kMaxDeflateRatio = 1032;

struct DecompressorDeleter {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};
struct CompressorDeleter {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// One codec object per thread: they are not thread-safe, and costly to set up per call.
libdeflate_decompressor& Decompressor() {
    thread_local std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> decompressor(
        libdeflate_alloc_decompressor());
    if (!decompressor)
        throw std::bad_alloc();
    return *decompressor;
}

libdeflate_compressor& Compressor() {
    thread_local std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(
        libdeflate_alloc_compressor(kCompressionLevel));
    if (!compressor)
        throw std::bad_alloc();
    return *compressor;
}

// The ISIZE trailer of the last member, trusted only as far as deflate can expand.
std::size_t InitialCapacity(const uint8_t* data, std::size_t size, std::size_t maxSize) {
    std::size_t trailer = std::size_t{data[size - 4]} | std::size_t{data[size - 3]} << 8 |
                          std::size_t{data[size - 2]} << 16 | std::size_t{data[size - 1]} << 24;
    const std::size_t floor = std::min(kMinOutputCapacity, maxSize);
    const std::size_t plausible = std::min(size, maxSize / kMaxDeflateRatio + 1) * kMaxDeflateRatio;
    return std::clamp(trailer, floor, std::max(floor, std::min(plausible, maxSize)));
}

bool StartsMember(const uint8_t* data, std::size_t size) {
    return size >= 2 && data[0] == 0x1F && data[1] == 0x8B;
}

// Decodes one member at data into output from outputSize on, growing output as needed.
// Returns the number of input bytes the member took.
std::size_t DecodeMember(const uint8_t* data, std::size_t size, std::vector<uint8_t>& output,
                         std::size_t& outputSize, std::size_t maxSize) {
    for (;;) {
        std::size_t consumed = 0;
        std::size_t produced = 0;
        libdeflate_result result =
            libdeflate_gzip_decompress_ex(&Decompressor(), data, size, output.data() + outputSize,
                                          output.size() - outputSize, &consumed, &produced);
        if (result == LIBDEFLATE_SUCCESS) {
            outputSize += produced;
            return consumed;
        }
        if (result != LIBDEFLATE_INSUFFICIENT_SPACE)
            throw GzipError("gzip stream is truncated or corrupt");
        if (output.size() >= maxSize)
            throw GzipSizeError("gzip stream expands beyond the size limit");
        output.resize(std::min(std::max<std::size_t>(output.size() * 2, 1), maxSize));
    }
}

}  // namespace

std::optional<std::vector<uint8_t>> ZipLibUtils::Uncompress(const std::vector<uint8_t>& pBytes) {
    return Uncompress(pBytes.data(), pBytes.size());
}

std::optional<std::vector<uint8_t>> ZipLibUtils::Uncompress(const uint8_t* data, std::size_t size) {
    return Uncompress(data, size, kMaxUncompressedSize);
}

std::optional<std::vector<uint8_t>> ZipLibUtils::Uncompress(const uint8_t* data, std::size_t size,
                                                            std::size_t maxSize) {
    if (data == nullptr || size == 0) {
        TesselDebug::LogError("Uncompress error inputBytes Len = 0");
        return std::nullopt;
    }
    if (size < kMinMemberSize || !StartsMember(data, size))
        throw GzipError("not a gzip stream");

    maxSize = std::min(maxSize, kMaxUncompressedSize);
    std::vector<uint8_t> output(InitialCapacity(data, size, maxSize));
    std::size_t outputSize = 0;
    std::size_t offset = 0;
    while (offset < size) {
        if (!StartsMember(data + offset, size - offset))
            throw GzipError("trailing bytes after the gzip stream");
        offset += DecodeMember(data + offset, size - offset, output, outputSize, maxSize);
    }
    output.resize(outputSize);
    return output;
}

std::optional<std::vector<uint8_t>> ZipLibUtils::Compress(const std::vector<uint8_t>& pBytes) {
    return Compress(pBytes.data(), pBytes.size());
}

std::optional<std::vector<uint8_t>> ZipLibUtils::Compress(const uint8_t* data, std::size_t size) {
    if (data == nullptr || size == 0) {
        TesselDebug::LogError("Compress error inputBytes Len = 0");
        return std::nullopt;
    }
    libdeflate_compressor& compressor = Compressor();
    std::vector<uint8_t> output(libdeflate_gzip_compress_bound(&compressor, size));
    std::size_t written =
        libdeflate_gzip_compress(&compressor, data, size, output.data(), output.size());
    if (written == 0)
        throw GzipError("gzip compression failed");
    output.resize(written);
    return output;
}

}  // namespace Tessel
