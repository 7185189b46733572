#include "platform/script/FileLoader.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

namespace script {
namespace {

struct LoaderSlot {
    std::mutex mutex;
    std::shared_ptr<FileLoader> installed;
    std::vector<std::string> defaultDirs{"."};
};

LoaderSlot& Slot() {
    static LoaderSlot slot;
    return slot;
}

// A relative name that stays inside its directory: no root, no "..".
bool IsContainedName(const std::filesystem::path& name) {
    if (name.empty() || name.has_root_path())
        return false;
    for (const auto& part : name)
        if (part == "..")
            return false;
    return true;
}

}  // namespace

std::shared_ptr<FileLoader> FileLoader::Current() {
    LoaderSlot& slot = Slot();
    std::lock_guard lock(slot.mutex);
    if (!slot.installed)
        slot.installed = std::make_shared<SearchPathLoader>(slot.defaultDirs);
    return slot.installed;
}

std::shared_ptr<FileLoader> FileLoader::Installed() {
    LoaderSlot& slot = Slot();
    std::lock_guard lock(slot.mutex);
    return slot.installed;
}

void FileLoader::Install(std::shared_ptr<FileLoader> loader) {
    LoaderSlot& slot = Slot();
    std::lock_guard lock(slot.mutex);
    slot.installed = std::move(loader);
}

void FileLoader::SetDefaultSearchDirs(std::vector<std::string> dirs) {
    LoaderSlot& slot = Slot();
    std::lock_guard lock(slot.mutex);
    slot.defaultDirs = std::move(dirs);
}

std::vector<std::string> FileLoader::DefaultSearchDirs() {
    LoaderSlot& slot = Slot();
    std::lock_guard lock(slot.mutex);
    return slot.defaultDirs;
}

SearchPathLoader::SearchPathLoader(std::vector<std::string> searchDirs)
    : searchDirs_(std::move(searchDirs)) {}

std::optional<std::string> SearchPathLoader::ReadFile(const std::string& name) {
    const std::filesystem::path relative(name);
    if (!IsContainedName(relative))
        return std::nullopt;
    for (const auto& dir : searchDirs_) {
        std::error_code error;
        const auto path = std::filesystem::path(dir) / relative;
        if (!std::filesystem::is_regular_file(path, error))
            continue;
        std::ifstream in(path, std::ios::binary);
        if (!in)
            continue;
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return std::nullopt;
}

}  // namespace script
