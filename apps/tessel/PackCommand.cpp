// tessel pack SRC_DIR OUT: every ".lua" file under SRC_DIR plus the runtime's base
// scripts, written as one enciphered package. A script of SRC_DIR with a base script's
// name is refused as a repeated name.

#include <filesystem>
#include <iostream>
#include <memory>

#include "apps/tessel/Commands.h"
#include "apps/tessel/ProgressBar.h"
#include "apps/tessel/ToolSupport.h"
#include "core/FileHelper.h"
#include "platform/script/LuaState.h"

namespace tessel_tool {
namespace {

struct PackOptions {
    std::string sourceDir;
    std::string output;
    std::int32_t version = 1;
    std::string runtimeDir;
    std::string key;
};

// The installed copy next to the binary wins over the source tree's.
std::string DefaultRuntimeDir() {
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        const auto installed = exe.parent_path().parent_path() / "share" / "tessel" / "runtime";
        if (std::filesystem::is_directory(installed)) {
            return installed.string();
        }
    }
    return TESSEL_SOURCE_RUNTIME_DIR;
}

struct Source {
    std::string path;
    std::string name;
};

// The runtime's base scripts are named "runtime/<file>" in the package and read from
// <file> in the runtime directory.
std::vector<Source> RuntimeSources(const std::string& runtimeDir) {
    constexpr std::string_view kPrefix = "runtime/";
    std::vector<Source> sources;
    for (const std::string& name : script::BaseScriptNames()) {
        const std::string file = name.starts_with(kPrefix) ? name.substr(kPrefix.size()) : name;
        const std::string path = runtimeDir + "/" + file;
        if (!std::filesystem::is_regular_file(path)) {
            throw std::runtime_error("the runtime base script " + path + " is missing");
        }
        sources.push_back({path, name});
    }
    return sources;
}

std::vector<Source> CollectSources(const PackOptions& options) {
    std::vector<Source> sources;
    std::string runtimeDir = options.runtimeDir;
    if (runtimeDir.empty()) {
        runtimeDir = DefaultRuntimeDir();
        if (!std::filesystem::is_directory(runtimeDir)) {
            std::cerr << "tessel: no runtime scripts at " << runtimeDir
                      << "; packing the source directory only\n";
            runtimeDir.clear();
        }
    }
    if (!runtimeDir.empty()) {
        sources = RuntimeSources(runtimeDir);
    }
    for (std::string& name : Tessel::LuaScript::ListScripts(options.sourceDir)) {
        sources.push_back({options.sourceDir + "/" + name, std::move(name)});
    }
    return sources;
}

void Pack(const PackOptions& options) {
    const std::vector<Source> sources = CollectSources(options);
    Tessel::LuaScript script(ResolveKey(options.key));
    std::size_t sourceBytes = 0;
    {
        ProgressBar progress("packing", sources.size());
        for (const Source& source : sources) {
            const auto bytes = Tessel::FileHelper::ReadAllBytes(source.path, false);
            if (!bytes) {
                throw ReportedFailure();
            }
            script.AddScript(source.name, *bytes);
            sourceBytes += bytes->size();
            progress.Advance();
        }
    }
    const auto written = script.SaveToFile(options.output, options.version);
    std::cout << "packed " << sources.size() << " scripts (" << sourceBytes << " bytes) into "
              << options.output << ": version " << options.version << ", " << written.size()
              << " bytes, hash " << script.HashScriptCode() << '\n';
}

}  // namespace

void AddPackCommand(CLI::App& app) {
    auto options = std::make_shared<PackOptions>();
    CLI::App* command = app.add_subcommand("pack", "Pack a directory of .lua scripts");
    command->add_option("SRC_DIR", options->sourceDir, "Directory of .lua scripts")
        ->required()
        ->check(CLI::ExistingDirectory);
    command->add_option("OUT", options->output, "Package file to write")->required();
    command->add_option("--version", options->version, "Package version")->capture_default_str();
    command
        ->add_option("--runtime", options->runtimeDir,
                     "Directory of the runtime's base scripts (default: the installed or "
                     "source-tree runtime)")
        ->check(CLI::ExistingDirectory);
    AddKeyOption(command, options->key);
    command->callback([options] { Pack(*options); });
}

}  // namespace tessel_tool
