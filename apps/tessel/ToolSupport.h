#pragma once
// What the packaging subcommands share: the key option, reading a package file with
// errors that name it, and the log routed to the tool's streams.

#include <stdexcept>
#include <string>

#include <CLI/CLI.hpp>

#include "platform/engine/Log.h"
#include "scripts/LuaScript.h"

namespace tessel_tool {

// The engine's own component types (UI, images, audio), so scripts and descriptions can
// name them; what every command that builds a scene registers first.
void RegisterEngineComponents();

// A failure already reported (through the log); main only sets the exit code.
class ReportedFailure : public std::runtime_error {
  public:
    ReportedFailure() : std::runtime_error("failure already reported") {}
};

// Ends the tool with this exit status; what caused it is already printed.
class ExitWithStatus : public std::runtime_error {
  public:
    explicit ExitWithStatus(int status) : std::runtime_error("exit status"), status_(status) {}
    int status() const { return status_; }

  private:
    int status_;
};

// Adds --key to a subcommand; the value lands in key.
void AddKeyOption(CLI::App* command, std::string& key);
// The length every script key has: the cipher uses exactly 16 bytes.
inline constexpr std::size_t kScriptKeyLength = 16;
// Throws std::runtime_error naming `origin` (where the key came from) unless `key` is
// 16 printable ASCII characters.
void ValidateKey(const std::string& key, const std::string& origin);
// The key to use: the option, else the environment's TESSEL_SCRIPT_KEY, else the build's;
// a given key is validated. Every subcommand that reads or writes packages calls this.
Tessel::LuaScript::Bytes ResolveKey(const std::string& option);

// Option checks whose refusal reads `--frames: expected a whole number, got "abc"`.
CLI::Validator WholeNumber();  // 0, 1, 2 ...
CLI::Validator Number();       // any decimal number

// The package in the file at path; throws with the path in the message when the file is
// missing or unreadable, cannot be deciphered or is damaged.
Tessel::LuaScript ReadPackage(const std::string& path, const Tessel::LuaScript::Bytes& key);

// How a Lua error's message marks the traceback it carries.
inline constexpr const char kLuaTracebackMarker[] = "stack traceback:";

// A warning, error or exception as the tool prints it: "tessel: warning: <message>" or
// "tessel: error: <message>", the message's further lines and then the stack trace
// indented under it (the trace once: not when the message already holds a traceback).
std::string FormatLogEntry(const std::string& message, const std::string& stackTrace,
                           engine::LogSeverity severity);

// Routes the engine log while alive: information to stdout, everything else to stderr
// as FormatLogEntry gives it; every line is flushed.
class ToolLog {
  public:
    ToolLog();
    ~ToolLog();
    ToolLog(const ToolLog&) = delete;
    ToolLog& operator=(const ToolLog&) = delete;

  private:
    engine::Log::Handler handler_;
};

}  // namespace tessel_tool
