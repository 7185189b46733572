#pragma once
// tessel run --dap PORT: a debugger editors attach to over the Debug Adapter Protocol on
// 127.0.0.1:PORT (see docs/debugging.md). --dap-wait holds the first frame until a client
// has sent configurationDone; --source DIR names where the package's scripts are files
// (default: the --watch directory), so the editor opens them instead of package copies.

#include <memory>
#include <string>

namespace CLI {
class App;
}
namespace script::debug {
class Debugger;
}

namespace tessel_tool {

struct DapOptions {
    int port = -1;  // -1: no debugger
    bool wait = false;
    std::string sourceDir;
};

void AddDapOptions(CLI::App* command, DapOptions& options);

class RunDap {
  public:
    // Listens at once (throws when the port cannot be bound) and says where.
    RunDap(const DapOptions& options, const std::string& watchDir, bool jitAllowed);
    ~RunDap();
    RunDap(const RunDap&) = delete;
    RunDap& operator=(const RunDap&) = delete;

    // Before every frame: answers the client; the first frame waits for it with --dap-wait.
    void BeforeFrame(long frame);
    // After every frame: follows a state the frame created, before its first beat.
    void AfterFrame();
    // The run is over.
    void End(bool launched);

  private:
    bool wait_;
    std::unique_ptr<script::debug::Debugger> debugger_;
};

}  // namespace tessel_tool
