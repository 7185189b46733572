#include "platform/assets/BundleWriter.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>

#include "platform/assets/BundleFile.h"

namespace engine {
namespace {

void PutU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void CheckLabel(const std::string& label, const char* what) {
    if (label.empty() || label.size() > std::numeric_limits<std::uint16_t>::max())
        throw std::invalid_argument(std::string("bundle ") + what + " must be 1 to 65535 bytes");
}

}  // namespace

void BundleWriter::Add(std::string name, std::string type, std::span<const std::uint8_t> payload) {
    CheckLabel(name, "entry name");
    CheckLabel(type, "entry type");
    if (std::any_of(items_.begin(), items_.end(), [&](const Item& i) { return i.name == name; }))
        throw std::invalid_argument("bundle entry '" + name + "' added twice");
    items_.push_back({std::move(name), std::move(type), {payload.begin(), payload.end()}});
}

void BundleWriter::Add(std::string name, std::string type, std::string_view payload) {
    auto bytes = reinterpret_cast<const std::uint8_t*>(payload.data());
    Add(std::move(name), std::move(type), std::span(bytes, payload.size()));
}

std::vector<std::uint8_t> BundleWriter::Build() const {
    std::size_t tableSize = 0;
    std::size_t payloadSize = 0;
    for (const auto& item : items_) {
        tableSize += BundleFile::kEntryFixedSize + item.name.size() + item.type.size();
        payloadSize += item.payload.size();
    }
    if (BundleFile::kHeaderSize + tableSize + payloadSize >
        std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("bundle larger than 4 GiB");

    std::vector<std::uint8_t> out(std::begin(BundleFile::kMagic), std::end(BundleFile::kMagic));
    out.reserve(BundleFile::kHeaderSize + tableSize + payloadSize);
    PutU16(out, BundleFile::kVersion);
    PutU16(out, 0);
    PutU32(out, static_cast<std::uint32_t>(items_.size()));
    PutU32(out, static_cast<std::uint32_t>(tableSize));
    auto offset = static_cast<std::uint32_t>(BundleFile::kHeaderSize + tableSize);
    for (const auto& item : items_) {
        PutU16(out, static_cast<std::uint16_t>(item.name.size()));
        PutU16(out, static_cast<std::uint16_t>(item.type.size()));
        PutU32(out, offset);
        PutU32(out, static_cast<std::uint32_t>(item.payload.size()));
        PutU32(out, libdeflate_crc32(0, item.payload.data(), item.payload.size()));
        out.insert(out.end(), item.name.begin(), item.name.end());
        out.insert(out.end(), item.type.begin(), item.type.end());
        offset += static_cast<std::uint32_t>(item.payload.size());
    }
    for (const auto& item : items_)
        out.insert(out.end(), item.payload.begin(), item.payload.end());
    return out;
}

std::string BundleWriter::WriteToFile(const std::string& path) const {
    const std::vector<std::uint8_t> bytes = Build();
    const std::string temporary = path + ".partial";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::remove(temporary.c_str());
            return "cannot write bundle '" + path + "'";
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::remove(temporary.c_str());
        return "cannot write bundle '" + path + "': " + error.message();
    }
    return {};
}

}  // namespace engine
