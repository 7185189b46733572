#pragma once
// Shared by the script runtime tests: an in-memory file loader that falls back to the
// repository (for the base scripts in runtime/), and a state started with it.

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "platform/script/FileLoader.h"
#include "platform/script/LuaState.h"

namespace script::testing {

inline std::string SourceDir() {
    const char* dir = std::getenv("TESSEL_SOURCE_DIR");
    return dir ? dir : ".";
}

class MemoryLoader final : public FileLoader {
  public:
    std::map<std::string, std::string> files;
    std::map<std::string, int> reads;

    std::optional<std::string> ReadFile(const std::string& name) override {
        ++reads[name];
        const auto found = files.find(name);
        if (found != files.end())
            return found->second;
        return repository_.ReadFile(name);
    }

  private:
    SearchPathLoader repository_{{SourceDir()}};
};

// Installs a MemoryLoader for the test's lifetime and removes it afterwards.
class InstalledLoader {
  public:
    InstalledLoader() : loader(std::make_shared<MemoryLoader>()) { FileLoader::Install(loader); }
    ~InstalledLoader() { FileLoader::Install(nullptr); }
    std::shared_ptr<MemoryLoader> loader;
};

}  // namespace script::testing
