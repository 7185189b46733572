#include "apps/tessel/ToolSupport.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string_view>

#include "core/FileHelper.h"
#include "platform/audio/AudioSource.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "scripts/XXTEA.h"

namespace tessel_tool {

void RegisterEngineComponents() {
    engine::ui::RegisterUiComponents();
    engine::ui::RegisterImageComponents();
    engine::RegisterAudioComponents();
}

void AddKeyOption(CLI::App* command, std::string& key) {
    command->add_option("--key", key,
                        "Package key (default: $TESSEL_SCRIPT_KEY, else the build's key)");
}

void ValidateKey(const std::string& key, const std::string& origin) {
    const bool printable = std::all_of(key.begin(), key.end(), [](char c) {
        return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) <= 0x7e;
    });
    if (key.size() != kScriptKeyLength || !printable) {
        throw std::runtime_error(
            "the script key from " + origin + " must be " + std::to_string(kScriptKeyLength) +
            " printable ASCII characters (it has " + std::to_string(key.size()) + " bytes" +
            (printable ? "" : ", not all printable ASCII") + ")");
    }
}

Tessel::LuaScript::Bytes ResolveKey(const std::string& option) {
    std::string key = option;
    std::string origin = "--key";
    if (key.empty()) {
        const char* fromEnvironment = std::getenv("TESSEL_SCRIPT_KEY");
        if (fromEnvironment == nullptr || *fromEnvironment == '\0') {
            return Tessel::LuaScript::LUA_KEY();
        }
        key = fromEnvironment;
        origin = "TESSEL_SCRIPT_KEY";
    }
    ValidateKey(key, origin);
    return Tessel::LuaScript::Bytes(key.begin(), key.end());
}

namespace {

CLI::Validator TextCheck(const char* expected, const char* typeName,
                         bool (*valid)(const std::string&)) {
    return CLI::Validator(
        [expected, valid](std::string& text) -> std::string {
            return valid(text) ? std::string()
                               : std::string("expected ") + expected + ", got \"" + text + "\"";
        },
        typeName);
}

}  // namespace

CLI::Validator WholeNumber() {
    return TextCheck("a whole number", "N", [](const std::string& text) {
        return !text.empty() && text.size() < 19 &&
               text.find_first_not_of("0123456789") == std::string::npos;
    });
}

CLI::Validator Number() {
    return TextCheck("a number", "NUMBER", [](const std::string& text) {
        char* end = nullptr;
        errno = 0;
        std::strtod(text.c_str(), &end);
        return !text.empty() && errno == 0 && end == text.c_str() + text.size() &&
               text.find_first_of("xXnN") == std::string::npos;  // no hex, inf or nan
    });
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

namespace {

// Every non-empty line of text, indented under the message it belongs to.
void WriteIndented(std::ostream& out, const std::string& text) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            out << "    " << std::string_view(text).substr(start, end - start) << '\n';
        start = end + 1;
    }
}

}  // namespace

std::string FormatLogEntry(const std::string& message, const std::string& stackTrace,
                           engine::LogSeverity severity) {
    std::ostringstream out;
    out << "tessel: " << (severity == engine::LogSeverity::Warning ? "warning: " : "error: ");
    const std::size_t firstEnd = message.find('\n');
    out << std::string_view(message).substr(0, firstEnd) << '\n';
    if (firstEnd != std::string::npos)
        WriteIndented(out, message.substr(firstEnd + 1));
    // A Lua error read into C++ carries its traceback in the message already; the stack
    // field is then the C++ side of the same failure and adds nothing for a script.
    if (!stackTrace.empty() && message.find(kLuaTracebackMarker) == std::string::npos)
        WriteIndented(out, stackTrace);
    return out.str();
}

ToolLog::ToolLog()
    : handler_([](const std::string& message, const std::string& stackTrace,
                  engine::LogSeverity severity) {
          if (!engine::Log::ShouldPrint(severity))
              return;
          // Every line is flushed: what was logged before a hang or a crash is not lost.
          // Lines come from several threads (the SDK's among them) and the log calls
          // handlers unlocked, so each entry is written whole under a lock of its own.
          static std::mutex writing;
          if (severity == engine::LogSeverity::Info) {
              std::string line = message;
              if (line.empty() || line.back() != '\n')
                  line += '\n';
              std::lock_guard lock(writing);
              std::cout << line << std::flush;
          } else {
              const std::string entry = FormatLogEntry(message, stackTrace, severity);
              std::lock_guard lock(writing);
              std::cerr << entry << std::flush;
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
