// tessel new NAME [--template minimal|ui|network]: writes a game that runs at once with
// `tessel run NAME`: the template's scripts, tests and README, a .luacheckrc of the script
// surface and a .luarc.json that points the language server at type stubs written to the
// user's cache (outside the game, so neither the packer nor luacheck reads them).

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "apps/tessel/Commands.h"
#include "bridge/bindings/LuaBinder.h"
#include "platform/script/LuaState.h"
#include "platform/script/LuacheckStandard.h"
#include "platform/script/StubWriter.h"

namespace tessel_tool {
namespace {

namespace fs = std::filesystem;

struct TemplateFile {
    std::string_view path;  // "<template>/<path in the game>"
    std::string_view text;
};

constexpr TemplateFile kTemplateFiles[] = {
#include "apps/tessel/GameTemplates.inc"
};

constexpr std::string_view kCommonFiles = "common/";

struct NewOptions {
    std::string dir;
    std::string templateName = "minimal";
};

// The game's name goes into Lua strings and file names: letters, digits, '-' and '_'.
std::string GameName(const fs::path& dir) {
    const std::string name = dir.filename().string();
    const bool valid = !name.empty() && name.find_first_not_of(
                                            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                            "0123456789-_") == std::string::npos;
    if (!valid)
        throw std::runtime_error("the game's name \"" + name +
                                 "\" may hold only letters, digits, '-' and '_'");
    return name;
}

std::string FillIn(std::string text, std::string_view marker, const std::string& value) {
    for (std::size_t at = text.find(marker); at != std::string::npos;
         at = text.find(marker, at + value.size()))
        text.replace(at, marker.size(), value);
    return text;
}

void WriteGameFile(const fs::path& path, const std::string& text) {
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

// $XDG_CACHE_HOME/tessel/stubs-<version>, or ~/.cache/tessel/stubs-<version>.
fs::path StubsDir() {
    fs::path base;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && *xdg != '\0')
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        base = fs::path(home) / ".cache";
    else
        throw std::runtime_error("no directory for the type stubs: set XDG_CACHE_HOME or HOME");
    return base / "tessel" / ("stubs-" TESSEL_VERSION);
}

// The stubs as tessel stubs writes them, and the luacheck standard of the same surface.
std::string WriteStubsAndStandard(const fs::path& stubsDir) {
    script::LuaState state;
    Tessel::LuaBinder::Bind(state);
    Tessel::LuaBinder::BindDelegates(state);
    auto files = script::WriteTypeStubs(state.classes());
    for (const auto& [name, text] : script::RuntimeStubs())
        files.emplace(name, text);
    for (const auto& [name, text] : files)
        WriteGameFile(stubsDir / name, text);
    return script::WriteLuacheckStandard(state.classes());
}

std::string LanguageServerConfig(const fs::path& stubsDir) {
    const nlohmann::ordered_json config = {
        {"runtime.version", "LuaJIT"},
        {"workspace.library", {stubsDir.string()}},
        {"diagnostics.globals",
         {"describe", "it", "before_each", "after_each", "setup", "teardown", "pending", "spy",
          "stub", "mock"}},
    };
    return config.dump(2) + "\n";
}

void WriteNewGame(const NewOptions& options) {
    const fs::path dir = fs::absolute(options.dir).lexically_normal();
    const std::string name = GameName(dir.has_filename() ? dir : dir.parent_path());
    std::error_code error;
    if (fs::exists(dir, error) && !fs::is_empty(dir, error))
        throw std::runtime_error(dir.string() + " exists and is not empty");
    const fs::path stubsDir = StubsDir();
    const std::string templatePrefix = options.templateName + "/";
    for (const TemplateFile& file : kTemplateFiles) {
        std::string_view path = file.path;
        if (path.starts_with(kCommonFiles))
            path.remove_prefix(kCommonFiles.size());
        else if (path.starts_with(templatePrefix))
            path.remove_prefix(templatePrefix.size());
        else
            continue;
        std::string text(file.text);
        text = FillIn(text, "@NAME@", name);
        text = FillIn(text, "@TEMPLATE@", options.templateName);
        text = FillIn(text, "@STUBS@", stubsDir.string());
        WriteGameFile(dir / path, text);
    }
    WriteGameFile(dir / ".luacheckrc", WriteStubsAndStandard(stubsDir));
    WriteGameFile(dir / ".luarc.json", LanguageServerConfig(stubsDir));
    std::cout << "tessel: wrote the " << options.templateName << " game " << dir.string()
              << " (type stubs in " << stubsDir.string() << ")\n"
              << "run it with: tessel run " << options.dir << "\n";
}

}  // namespace

void AddNewCommand(CLI::App& app) {
    auto options = std::make_shared<NewOptions>();
    CLI::App* command = app.add_subcommand("new", "Write a new game that runs at once");
    command->add_option("NAME", options->dir, "Directory of the new game; its name is the game's")
        ->required();
    command->add_option("--template", options->templateName, "What the game starts with")
        ->capture_default_str()
        ->check(CLI::IsMember({"minimal", "ui", "network"}));
    command->callback([options] { WriteNewGame(*options); });
}

}  // namespace tessel_tool
