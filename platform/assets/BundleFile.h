#pragma once
// The bundle file: a header, a table of named, typed entries and their payloads.
// BundleFile::Parse checks every length and offset against the input before it is
// used, so a damaged or truncated file yields an error message and no bundle.
// The layout is described in docs/formats.md ("Bundle file").

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct BundleEntry {
    std::string name;
    std::string type;
    std::uint32_t offset = 0;  // from the start of the file
    std::uint32_t size = 0;
    std::uint32_t crc32 = 0;  // of the payload
};

class BundleFile {
  public:
    static constexpr char kMagic[4] = {'T', 'S', 'B', 'N'};
    static constexpr std::uint16_t kVersion = 1;
    static constexpr std::size_t kHeaderSize = 16;
    static constexpr std::size_t kEntryFixedSize = 16;  // lengths, offset, size, crc

    struct ParseResult;

    // Takes ownership of the bytes; on success the entries point into them.
    static ParseResult Parse(std::vector<std::uint8_t> bytes);
    static ParseResult ReadFile(const std::string& path);

    const std::vector<BundleEntry>& entries() const { return entries_; }
    const BundleEntry* Find(std::string_view name) const;
    std::span<const std::uint8_t> Payload(const BundleEntry& entry) const;

  private:
    std::vector<std::uint8_t> bytes_;
    std::vector<BundleEntry> entries_;
};

struct BundleFile::ParseResult {
    std::optional<BundleFile> file;
    std::string error;  // empty on success
};

}  // namespace engine
