// tessel check [DIR]: runs luacheck over the game's Lua sources with a configuration of
// the whole script surface (what tessel stubs --luacheck writes), so a misspelt global or
// a field the bindings do not have is found before the game runs. Exit status: 0 when
// luacheck finds nothing, 1 on warnings or syntax errors, 2 when it cannot run.

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "apps/tessel/Commands.h"
#include "apps/tessel/ToolSupport.h"
#include "bridge/bindings/LuaBinder.h"
#include "platform/script/LuaState.h"
#include "platform/script/LuacheckStandard.h"

namespace tessel_tool {
namespace {

namespace fs = std::filesystem;

constexpr int kCannotRun = 2;
constexpr int kNotInstalled = 127;

// A directory of its own under the temporary folder, removed with this object.
class TempConfigDir {
  public:
    TempConfigDir() {
        std::string pattern = (fs::temp_directory_path() / "tessel-check-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error(
                "cannot make a temporary directory for the luacheck "
                "configuration");
        path_ = pattern;
    }
    ~TempConfigDir() {
        std::error_code error;
        fs::remove_all(path_, error);
    }
    TempConfigDir(const TempConfigDir&) = delete;
    TempConfigDir& operator=(const TempConfigDir&) = delete;

    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

std::string SurfaceStandard() {
    script::LuaState state;
    Tessel::LuaBinder::Bind(state);
    Tessel::LuaBinder::BindDelegates(state);
    return script::WriteLuacheckStandard(state.classes());
}

// text as a Lua string literal.
std::string LuaQuoted(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];  // three digits: a digit after it cannot join the escape
            std::snprintf(escaped, sizeof escaped, "\\%03u", static_cast<unsigned char>(c));
            quoted += escaped;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

// Runs luacheck with its arguments (no shell: the directory is passed as it is) and
// returns its exit status, kNotInstalled when it cannot be started.
int RunLuacheck(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::cout.flush();
    const pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("cannot start luacheck");
    if (child == 0) {
        execvp(argv[0], argv.data());
        _exit(kNotInstalled);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : kCannotRun + 1;
}

int Check(const std::string& dir) {
    const TempConfigDir config;
    const fs::path configFile = config.path() / ".luacheckrc";
    // The configuration lies elsewhere, so the test files' pattern names the game's own.
    const std::string testFiles = (fs::absolute(dir) / "tests" / "**" / "*.lua").string();
    std::ofstream(configFile, std::ios::binary)
        << SurfaceStandard() << "files[" << LuaQuoted(testFiles) << "] = { std = \"+busted\" }\n";
    std::vector<std::string> arguments = {"luacheck", "--config", configFile.string(), "--codes"};
    if (!isatty(STDOUT_FILENO))
        arguments.push_back("--no-color");
    arguments.push_back("--");
    arguments.push_back(dir);
    const int status = RunLuacheck(arguments);
    if (status == kNotInstalled) {
        std::cerr << "tessel: luacheck is not installed (Debian package lua-check)\n";
        return kCannotRun;
    }
    // luacheck: 0 nothing found, 1 warnings, 2 syntax errors, 3 and more it failed.
    if (status == 0 || status == 1)
        return status;
    return status == 2 ? 1 : kCannotRun;
}

}  // namespace

void AddCheckCommand(CLI::App& app) {
    auto dir = std::make_shared<std::string>(".");
    CLI::App* command = app.add_subcommand(
        "check", "Check a game's Lua sources with luacheck against the script surface");
    command->add_option("DIR", *dir, "Directory of the game's Lua sources (default: .)")
        ->check(CLI::ExistingDirectory);
    command->callback([dir] {
        if (const int status = Check(*dir); status != 0)
            throw ExitWithStatus(status);
    });
}

}  // namespace tessel_tool
