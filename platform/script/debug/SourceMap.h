#pragma once
// Script names of the package ("main.lua", "game/Hero.lua") and what a debugger client
// calls them: files below a source directory when one is given and the file exists
// there, else a sourceReference whose text comes from the package. A client path maps
// back to a script name whatever its style: backslashes, a drive letter, a different
// root; the longest script name the path ends with wins, then a name equal to it
// ignoring case.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace script::debug {

class SourceMap {
  public:
    explicit SourceMap(std::string sourceDir) : sourceDir_(std::move(sourceDir)) {}

    // The DAP source object for a script name.
    nlohmann::json SourceOf(const std::string& name);
    // The script name a DAP source object names (path, sourceReference or name), chosen
    // among `known`; nullopt when none matches.
    std::optional<std::string> NameOf(const nlohmann::json& source,
                                      const std::vector<std::string>& known) const;
    // The script name of a sourceReference handed out before.
    std::optional<std::string> NameOfReference(int reference) const;

  private:
    int ReferenceOf(const std::string& name);

    std::string sourceDir_;
    std::vector<std::string> referenced_;  // sourceReference n is referenced_[n - 1]
};

// The package name of a chunk name ("@main.lua" -> "main.lua"); nullopt for chunks that
// are not files (strings run by DoString, "=stdin").
std::optional<std::string> ScriptNameOfChunk(const char* chunkName);

}  // namespace script::debug
