#include "apps/tessel/ToolSupport.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "core/FileHelper.h"
#include "scripts/XXTEA.h"

namespace tessel_tool {

void AddKeyOption(CLI::App* command, std::string& key) {
    command->add_option("--key", key,
                        "Package key (default: $TESSEL_SCRIPT_KEY, else the build's key)");
}

Tessel::LuaScript::Bytes ResolveKey(const std::string& option) {
    std::string key = option;
    if (key.empty()) {
        const char* fromEnvironment = std::getenv("TESSEL_SCRIPT_KEY");
        if (fromEnvironment == nullptr || *fromEnvironment == '\0') {
            return Tessel::LuaScript::LUA_KEY();
        }
        key = fromEnvironment;
    }
    return Tessel::LuaScript::Bytes(key.begin(), key.end());
}

Tessel::LuaScript ReadPackage(const std::string& path, const Tessel::LuaScript::Bytes& key) {
    if (!std::filesystem::is_regular_file(path)) {
        throw std::runtime_error("no package file at " + path);
    }
    const auto bytes = Tessel::FileHelper::ReadAllBytes(path, false);
    if (!bytes) {
        throw ReportedFailure();
    }
    Tessel::LuaScript script(key);
    try {
        script.LoadFrom(*bytes);
    } catch (const Tessel::CipherError& error) {
        throw std::runtime_error(std::string(error.what()) + ": " + path);
    } catch (const Tessel::ScriptPackageError& error) {
        throw std::runtime_error("the package is damaged (" + std::string(error.what()) +
                                 "): " + path);
    }
    return script;
}

ToolLog::ToolLog()
    : handler_([](const std::string& message, const std::string&, engine::LogSeverity severity) {
          if (severity == engine::LogSeverity::Info) {
              std::cout << message;
              if (message.empty() || message.back() != '\n') {
                  std::cout << '\n';
              }
          } else {
              std::cerr << "tessel: " << message << '\n';
          }
      }) {
    engine::Log::SetStderrEnabled(false);
    engine::Log::Subscribe(handler_);
}

ToolLog::~ToolLog() {
    engine::Log::Unsubscribe(handler_);
    engine::Log::SetStderrEnabled(true);
}

}  // namespace tessel_tool
