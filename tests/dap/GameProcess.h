#pragma once
// The test game run by the built tessel command with a debugger port, in the background:
// its output goes to files the test reads while it runs. A game still running when the
// test ends is killed.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tessel_dap_test {

class GameProcess {
  public:
    // Starts `tessel run <arguments>` with stdout and stderr into files below `scratch`.
    GameProcess(const std::filesystem::path& scratch, const std::vector<std::string>& arguments);
    ~GameProcess();
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;

    // The debugger's port from the "debugger listening" line; 0 when it never came.
    int Port();
    // Waits until stdout or stderr holds `text`; false after the patience.
    bool WaitForOutput(const std::string& text);
    // Waits for the process to end; its exit status, nullopt after the patience.
    std::optional<int> WaitExit();
    std::string Stdout() const;
    std::string Stderr() const;

  private:
    std::filesystem::path out_;
    std::filesystem::path err_;
    pid_t pid_ = -1;
};

}  // namespace tessel_dap_test
