// tessel unpack PKG DIR: writes every script of a package below DIR.

#include <iostream>
#include <memory>

#include "apps/tessel/Commands.h"
#include "apps/tessel/ProgressBar.h"
#include "apps/tessel/ToolSupport.h"
#include "core/FileHelper.h"

namespace tessel_tool {
namespace {

struct UnpackOptions {
    std::string package;
    std::string outputDir;
    std::string key;
};

// Entry names come from the file, so none may reach outside the output directory.
bool IsSafeName(const std::string& name) {
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos ||
        name.find(':') != std::string::npos || name.find('\0') != std::string::npos) {
        return false;
    }
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        const std::string part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
        start = end + 1;
    }
    return true;
}

void Unpack(const UnpackOptions& options) {
    const Tessel::LuaScript script = ReadPackage(options.package, ResolveKey(options.key));
    for (const auto& [name, info] : script.fileDict()) {
        if (!IsSafeName(name)) {
            throw std::runtime_error("the package holds an unsafe name: " + name);
        }
    }
    std::size_t written = 0;
    ProgressBar progress("unpacking", script.fileDict().size());
    for (const auto& [name, info] : script.fileDict()) {
        progress.Advance();
        // A 0-byte entry is written as an empty file: the loader serves it as an empty
        // module, and packed again it is still a deletion when the package is a patch.
        Tessel::FileHelper::WriteAllBytes(options.outputDir + "/" + name, *script.Load(name),
                                          false);
        ++written;
    }
    std::cout << "unpacked " << written << " scripts of version " << script.scriptVersion()
              << " into " << options.outputDir << '\n';
}

}  // namespace

void AddUnpackCommand(CLI::App& app) {
    auto options = std::make_shared<UnpackOptions>();
    CLI::App* command =
        app.add_subcommand("unpack", "Write the scripts of a package to a directory");
    command->add_option("PKG", options->package, "Package file")->required();
    command->add_option("DIR", options->outputDir, "Directory to write into")->required();
    AddKeyOption(command, options->key);
    command->callback([options] { Unpack(*options); });
}

}  // namespace tessel_tool
