#include "platform/script/debug/SourceMap.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace script::debug {
namespace {

namespace fs = std::filesystem;

std::string Slashed(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool EndsWithName(const std::string& path, const std::string& name) {
    if (path.size() == name.size())
        return path == name;
    return path.size() > name.size() &&
           path.compare(path.size() - name.size(), name.size(), name) == 0 &&
           path[path.size() - name.size() - 1] == '/';
}

}  // namespace

std::optional<std::string> ScriptNameOfChunk(const char* chunkName) {
    if (chunkName == nullptr || chunkName[0] != '@' || chunkName[1] == '\0')
        return std::nullopt;
    return std::string(chunkName + 1);
}

int SourceMap::ReferenceOf(const std::string& name) {
    const auto found = std::find(referenced_.begin(), referenced_.end(), name);
    if (found != referenced_.end())
        return static_cast<int>(found - referenced_.begin()) + 1;
    referenced_.push_back(name);
    return static_cast<int>(referenced_.size());
}

nlohmann::json SourceMap::SourceOf(const std::string& name) {
    const std::string base = fs::path(name).filename().string();
    if (!sourceDir_.empty()) {
        const fs::path file = fs::absolute(fs::path(sourceDir_) / name).lexically_normal();
        std::error_code error;
        if (fs::is_regular_file(file, error))
            return {{"name", base}, {"path", file.string()}};
    }
    return {{"name", base},
            {"sourceReference", ReferenceOf(name)},
            {"origin", "script package"},
            {"presentationHint", "normal"}};
}

std::optional<std::string> SourceMap::NameOfReference(int reference) const {
    if (reference < 1 || static_cast<std::size_t>(reference) > referenced_.size())
        return std::nullopt;
    return referenced_[static_cast<std::size_t>(reference) - 1];
}

std::optional<std::string> SourceMap::NameOf(const nlohmann::json& source,
                                             const std::vector<std::string>& known) const {
    if (!source.is_object())
        return std::nullopt;
    if (source.contains("sourceReference") && source["sourceReference"].is_number_integer())
        if (auto name = NameOfReference(source["sourceReference"].get<int>()))
            return name;
    std::string path;
    if (source.contains("path") && source["path"].is_string())
        path = Slashed(source["path"].get<std::string>());
    else if (source.contains("name") && source["name"].is_string())
        path = Slashed(source["name"].get<std::string>());
    if (path.empty())
        return std::nullopt;
    if (!sourceDir_.empty()) {
        const std::string root = Slashed(fs::absolute(sourceDir_).lexically_normal().string());
        const std::string prefix = root.ends_with('/') ? root : root + "/";
        if (path.starts_with(prefix)) {
            const std::string relative = path.substr(prefix.size());
            if (std::find(known.begin(), known.end(), relative) != known.end())
                return relative;
        }
    }
    const std::string* best = nullptr;
    for (const std::string& name : known)
        if (EndsWithName(path, name) && (!best || name.size() > best->size()))
            best = &name;
    if (best)
        return *best;
    const std::string lowered = Lower(path);
    for (const std::string& name : known)
        if (EndsWithName(lowered, Lower(name)) && (!best || name.size() > best->size()))
            best = &name;
    if (best)
        return *best;
    return std::nullopt;
}

}  // namespace script::debug
