// tessel stubs OUT_DIR: registers every binding with a fresh script state, as the script
// host does when it starts, and writes language-server type stubs of what was registered
// (one file per top-level table) beside those of the runtime and the native modules;
// --api FILE also writes the Markdown API reference, --luacheck FILE a luacheck
// configuration.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

#include "apps/tessel/Commands.h"
#include "bridge/bindings/LuaBinder.h"
#include "platform/script/LuaState.h"
#include "platform/script/LuacheckStandard.h"
#include "platform/script/StubWriter.h"

namespace tessel_tool {
namespace {

namespace fs = std::filesystem;

struct StubsOptions {
    std::string outDir;
    std::string apiFile;
    std::string luacheckFile;
};

void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

void WriteStubs(const StubsOptions& options) {
    script::LuaState state;
    Tessel::LuaBinder::Bind(state);
    Tessel::LuaBinder::BindDelegates(state);
    const fs::path dir = options.outDir;
    std::error_code error;
    fs::create_directories(dir, error);
    if (!fs::is_directory(dir))
        throw std::runtime_error("cannot create the directory " + dir.string());
    auto files = script::WriteTypeStubs(state.classes());
    for (const auto& [name, text] : script::RuntimeStubs())
        files.emplace(name, text);
    for (const auto& [name, text] : files)
        WriteText(dir / name, text);
    std::cout << "tessel: wrote " << files.size() << " stub files to " << dir.string() << '\n';
    if (!options.luacheckFile.empty()) {
        WriteText(options.luacheckFile, script::WriteLuacheckStandard(state.classes()));
        std::cout << "tessel: wrote the luacheck standard to " << options.luacheckFile << '\n';
    }
    if (!options.apiFile.empty()) {
        WriteText(options.apiFile, script::WriteApiReference(state.classes()));
        std::cout << "tessel: wrote the API reference to " << options.apiFile << '\n';
    }
}

}  // namespace

void AddStubsCommand(CLI::App& app) {
    auto options = std::make_shared<StubsOptions>();
    CLI::App* command =
        app.add_subcommand("stubs", "Write type stubs (and the API reference) of the bindings");
    command->add_option("OUT_DIR", options->outDir, "Directory for the .lua stub files")
        ->required();
    command->add_option("--api", options->apiFile, "Also write the Markdown API reference here");
    command->add_option("--luacheck", options->luacheckFile,
                        "Also write a luacheck configuration of the script surface here "
                        "(.luacheckrc)");
    command->callback([options] { WriteStubs(*options); });
}

}  // namespace tessel_tool
