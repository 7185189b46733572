#pragma once
// Small helpers for script package tests: byte conversions, temporary directories and
// packages built from a few named sources.

#include <unistd.h>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "scripts/LuaScript.h"

namespace Tessel::testing {

inline std::vector<std::uint8_t> ToBytes(std::string_view text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

inline std::string ToText(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// A package holding the given (name, source) scripts.
inline LuaScript MakePackage(std::initializer_list<std::pair<std::string, std::string>> scripts,
                             std::int32_t version = 1) {
    LuaScript script;
    for (const auto& [name, source] : scripts) {
        script.AddScript(name, ToBytes(source));
    }
    script.SetScriptVersion(version);
    return script;
}

// A fresh directory removed again with the object.
class TempDir {
  public:
    TempDir() {
        static std::atomic<int> counter{0};
        path_ = std::filesystem::temp_directory_path() /
                ("tessel-scripts-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string Write(const std::string& relative, std::string_view content) const {
        const auto file = path_ / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
        return file.string();
    }

  private:
    std::filesystem::path path_;
};

}  // namespace Tessel::testing
