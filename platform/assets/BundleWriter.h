#pragma once
// Builds bundle files (layout in docs/formats.md, "Bundle file"). Used by tests
// and by the bundle build tool.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class BundleWriter {
  public:
    // Throws std::invalid_argument for an empty, duplicate or over-long name or type.
    void Add(std::string name, std::string type, std::span<const std::uint8_t> payload);
    void Add(std::string name, std::string type, std::string_view payload);

    std::vector<std::uint8_t> Build() const;
    // Writes to a temporary file next to `path` and renames it, so a failed write
    // never leaves a half-written bundle behind. Returns an error message, empty on success.
    std::string WriteToFile(const std::string& path) const;

  private:
    struct Item {
        std::string name;
        std::string type;
        std::vector<std::uint8_t> payload;
    };
    std::vector<Item> items_;
};

}  // namespace engine
