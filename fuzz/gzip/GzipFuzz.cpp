// Two modes, chosen by the first byte:
// - the rest is read as a gzip stream: it must either throw GzipError or give content that
//   compresses and expands back to itself;
// - the rest is compressed into two members and the last size trailer is replaced by the
//   next four bytes: expansion must give the content twice when the trailer is right and
//   throw GzipError otherwise, however wrong the allocation hint is.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "bytes/ByteErrors.h"
#include "bytes/ZipLibUtils.h"
#include "platform/engine/Log.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Check(bool condition) {
    if (!condition)
        std::abort();
}

void ReadForeignStream(const uint8_t* data, size_t size) {
    std::optional<Bytes> content;
    try {
        content = Tessel::ZipLibUtils::Uncompress(data, size);
    } catch (const Tessel::GzipError&) {
        return;
    }
    if (!content || content->empty())
        return;
    Check(Tessel::ZipLibUtils::Uncompress(*Tessel::ZipLibUtils::Compress(*content)) == content);
}

void ReadWithSizeTrailer(const uint8_t* data, size_t size) {
    if (size < 5)
        return;
    const Bytes content(data + 4, data + size);
    Bytes stream = *Tessel::ZipLibUtils::Compress(content);
    Bytes second = stream;
    stream.insert(stream.end(), second.begin(), second.end());
    const bool trailerRight = std::memcmp(stream.data() + stream.size() - 4, data, 4) == 0;
    std::memcpy(stream.data() + stream.size() - 4, data, 4);
    Bytes twice = content;
    twice.insert(twice.end(), content.begin(), content.end());
    try {
        std::optional<Bytes> expanded = Tessel::ZipLibUtils::Uncompress(stream);
        Check(trailerRight && expanded == twice);
    } catch (const Tessel::GzipError&) {
        Check(!trailerRight);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::Log::SetStderrEnabled(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    if (data[0] % 4 == 0)
        ReadWithSizeTrailer(data + 1, size - 1);
    else
        ReadForeignStream(data + 1, size - 1);
    return 0;
}
