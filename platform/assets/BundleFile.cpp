#include "platform/assets/BundleFile.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unordered_set>

#include "platform/assets/ByteCursor.h"

namespace engine {
namespace {

using Result = BundleFile::ParseResult;

Result Fail(std::string message) {
    return Result{std::nullopt, "bundle: " + std::move(message)};
}

std::string Ordinal(std::size_t index) {
    return "entry " + std::to_string(index);
}

}  // namespace

Result BundleFile::Parse(std::vector<std::uint8_t> bytes) {
    ByteCursor cursor(bytes);
    if (bytes.size() < kHeaderSize)
        return Fail("truncated header (" + std::to_string(bytes.size()) + " of " +
                    std::to_string(kHeaderSize) + " bytes)");
    if (std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        return Fail("bad magic (not a bundle file)");
    cursor.Skip(sizeof kMagic);
    const std::uint16_t version = cursor.U16();
    const std::uint16_t flags = cursor.U16();
    const std::uint32_t count = cursor.U32();
    const std::uint32_t tableSize = cursor.U32();
    if (version != kVersion)
        return Fail("unsupported version " + std::to_string(version));
    if (flags != 0)
        return Fail("unknown flags " + std::to_string(flags));
    if (tableSize > cursor.remaining())
        return Fail("truncated table (" + std::to_string(tableSize) + " bytes declared, " +
                    std::to_string(cursor.remaining()) + " present)");
    if (count > tableSize / kEntryFixedSize)
        return Fail("entry count " + std::to_string(count) + " does not fit a table of " +
                    std::to_string(tableSize) + " bytes");

    const std::size_t dataStart = kHeaderSize + tableSize;
    ByteCursor table(std::span<const std::uint8_t>(bytes).subspan(kHeaderSize, tableSize));
    BundleFile file;
    file.entries_.reserve(count);
    std::unordered_set<std::string_view> names;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (table.remaining() < kEntryFixedSize)
            return Fail(Ordinal(i) + " runs past the table");
        BundleEntry entry;
        const std::uint16_t nameLength = table.U16();
        const std::uint16_t typeLength = table.U16();
        entry.offset = table.U32();
        entry.size = table.U32();
        entry.crc32 = table.U32();
        if (std::size_t{nameLength} + typeLength > table.remaining())
            return Fail(Ordinal(i) + " name runs past the table");
        entry.name = table.String(nameLength);
        entry.type = table.String(typeLength);
        if (entry.name.empty() || entry.type.empty())
            return Fail(Ordinal(i) + " has an empty name or type");
        if (entry.offset < dataStart || entry.offset > bytes.size() ||
            entry.size > bytes.size() - entry.offset)
            return Fail(Ordinal(i) + " ('" + entry.name + "') payload out of range");
        file.entries_.push_back(std::move(entry));
    }
    if (table.remaining() != 0)
        return Fail("table has " + std::to_string(table.remaining()) + " unused bytes");
    for (const auto& entry : file.entries_)
        if (!names.insert(entry.name).second)
            return Fail("duplicate name '" + entry.name + "'");

    std::vector<const BundleEntry*> byOffset;
    for (const auto& entry : file.entries_)
        byOffset.push_back(&entry);
    std::sort(byOffset.begin(), byOffset.end(),
              [](auto* a, auto* b) { return a->offset < b->offset; });
    for (std::size_t i = 1; i < byOffset.size(); ++i)
        if (std::size_t{byOffset[i - 1]->offset} + byOffset[i - 1]->size > byOffset[i]->offset)
            return Fail("payloads of '" + byOffset[i - 1]->name + "' and '" + byOffset[i]->name +
                        "' overlap");

    file.bytes_ = std::move(bytes);
    for (const auto& entry : file.entries_) {
        auto payload = file.Payload(entry);
        if (libdeflate_crc32(0, payload.data(), payload.size()) != entry.crc32)
            return Fail("payload of '" + entry.name + "' is damaged (checksum mismatch)");
    }
    return Result{std::move(file), {}};
}

Result BundleFile::ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in || !std::filesystem::is_regular_file(path))
        return Fail("cannot open '" + path + "'");
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    if (in.bad())
        return Fail("cannot read '" + path + "'");
    auto result = Parse(std::move(bytes));
    if (!result.file)
        result.error += " in '" + path + "'";
    return result;
}

const BundleEntry* BundleFile::Find(std::string_view name) const {
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [&](const BundleEntry& e) { return e.name == name; });
    return it == entries_.end() ? nullptr : &*it;
}

std::span<const std::uint8_t> BundleFile::Payload(const BundleEntry& entry) const {
    return std::span(bytes_).subspan(entry.offset, entry.size);
}

}  // namespace engine
