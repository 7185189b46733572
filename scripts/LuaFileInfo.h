#pragma once
// One entry of a script package: a script compressed as one LZ4 block.

#include <cstdint>
#include <string>
#include <vector>

namespace Tessel {

struct LuaFileInfo {
    // Path relative to the script root, "/" separators, with its ".lua" ending.
    std::string name;
    // MD5 of compressData, 32 upper-case hex digits.
    std::string hash;
    // Length before compression; 0 marks a deletion in a patch.
    std::int32_t uncompressLength = 0;
    std::vector<std::uint8_t> compressData;

    bool isDeletionMarker() const { return uncompressLength == 0; }
    bool operator==(const LuaFileInfo&) const = default;
};

}  // namespace Tessel
