// tessel pack SRC_DIR OUT: every ".lua" file under SRC_DIR plus the runtime's base
// scripts, written as one enciphered package. Every script is compiled first (not run):
// syntax errors are refused as "file:line: message", as is a script of SRC_DIR with a
// base script's name; a package without the entry script "GameLaunch.lua" is written
// with a warning.

#include <lua.hpp>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iostream>
#include <memory>

#include "apps/tessel/Commands.h"
#include "apps/tessel/ProgressBar.h"
#include "apps/tessel/ToolSupport.h"
#include "core/FileHelper.h"
#include "platform/engine/Log.h"
#include "platform/script/LuaState.h"

namespace tessel_tool {
namespace {

constexpr const char kEntryScript[] = "GameLaunch.lua";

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
    bool fromGame = false;  // from SRC_DIR, not one of the runtime's base scripts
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

// A script of the game named like a base script would replace it in the package.
void RefuseBaseScriptNames(const std::vector<Source>& sources) {
    const std::vector<std::string>& baseNames = script::BaseScriptNames();
    for (const Source& source : sources) {
        if (source.fromGame &&
            std::find(baseNames.begin(), baseNames.end(), source.name) != baseNames.end())
            throw std::runtime_error(source.path + " has the name of the runtime's base script " +
                                     source.name + "; rename it or move it out of " +
                                     source.name.substr(0, source.name.find('/') + 1));
    }
}

// Compiles each source without running it; every syntax error is printed as
// "path:line: message" and the package is refused.
void RefuseSyntaxErrors(const std::vector<Source>& sources,
                        const std::vector<std::vector<std::uint8_t>>& bytes) {
    const std::unique_ptr<lua_State, decltype(&lua_close)> L(luaL_newstate(), &lua_close);
    if (!L)
        throw std::runtime_error("cannot create a Lua state to compile the scripts");
    int failures = 0;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const std::string chunkName = "@" + sources[i].path;
        if (luaL_loadbuffer(L.get(), reinterpret_cast<const char*>(bytes[i].data()),
                            bytes[i].size(), chunkName.c_str()) != 0) {
            std::cerr << "tessel: error: " << lua_tostring(L.get(), -1) << '\n';
            ++failures;
        }
        lua_settop(L.get(), 0);
    }
    if (failures > 0)
        throw std::runtime_error(std::to_string(failures) +
                                 (failures == 1 ? " script does" : " scripts do") +
                                 " not compile; nothing was written");
}

// The game starts with "GameLaunch.lua" at the top of the package.
void WarnWithoutEntryScript(const std::vector<Source>& sources) {
    const auto lower = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return text;
    };
    std::string nearMiss;
    for (const Source& source : sources) {
        if (source.name == kEntryScript)
            return;
        if (lower(source.name) == lower(kEntryScript))
            nearMiss = source.name;
    }
    std::string warning =
        std::string("the package has no ") + kEntryScript + ", the script a game starts with";
    if (!nearMiss.empty())
        warning += " (rename " + nearMiss + " to " + kEntryScript + ": names are case-sensitive)";
    engine::Log::Warning(warning);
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
        sources.push_back({options.sourceDir + "/" + name, std::move(name), true});
    }
    return sources;
}

std::vector<std::vector<std::uint8_t>> ReadSources(const std::vector<Source>& sources) {
    std::vector<std::vector<std::uint8_t>> contents;
    for (const Source& source : sources) {
        auto bytes = Tessel::FileHelper::ReadAllBytes(source.path, false);
        if (!bytes) {
            throw ReportedFailure();
        }
        contents.push_back(std::move(*bytes));
    }
    return contents;
}

void Pack(const PackOptions& options) {
    const std::vector<Source> sources = CollectSources(options);
    RefuseBaseScriptNames(sources);
    const std::vector<std::vector<std::uint8_t>> contents = ReadSources(sources);
    RefuseSyntaxErrors(sources, contents);
    WarnWithoutEntryScript(sources);
    Tessel::LuaScript script(ResolveKey(options.key));
    std::size_t sourceBytes = 0;
    {
        ProgressBar progress("packing", sources.size());
        for (std::size_t i = 0; i < sources.size(); ++i) {
            script.AddScript(sources[i].name, contents[i]);
            sourceBytes += contents[i].size();
            progress.Advance();
        }
    }
    const auto written = script.SaveToFile(options.output, options.version);
    std::cout << "packed " << sources.size() << " scripts (" << sourceBytes << " bytes) into "
              << options.output << ": version " << options.version << ", " << written.size()
              << " bytes, hash " << script.HashScriptCode() << '\n';
}

}  // namespace

void PackScripts(const std::string& sourceDir, const std::string& output, const std::string& key) {
    PackOptions options;
    options.sourceDir = sourceDir;
    options.output = output;
    options.key = key;
    Pack(options);
}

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
