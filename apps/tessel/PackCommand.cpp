// tessel pack SRC_DIR OUT: every ".lua" file under SRC_DIR plus the runtime's base
// scripts, written as one enciphered package.

#include <filesystem>
#include <iostream>
#include <memory>

#include "apps/tessel/Commands.h"
#include "apps/tessel/ProgressBar.h"
#include "apps/tessel/ToolSupport.h"
#include "core/FileHelper.h"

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
    std::string dir;
    std::string name;
};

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
        for (std::string& name : Tessel::LuaScript::ListScripts(runtimeDir)) {
            sources.push_back({runtimeDir, std::move(name)});
        }
    }
    for (std::string& name : Tessel::LuaScript::ListScripts(options.sourceDir)) {
        sources.push_back({options.sourceDir, std::move(name)});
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
            const auto bytes =
                Tessel::FileHelper::ReadAllBytes(source.dir + "/" + source.name, false);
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
