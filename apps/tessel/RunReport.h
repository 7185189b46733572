#pragma once
// tessel run --report[=strict]: what a game left behind when it ended. After the last
// frame the game is ended in order: the application quits, background loads finish, the
// script host closes and the game's scene is unloaded. Then are listed: script
// references still held from C++ (by kind of holder), scene objects a script kept across
// scene loads (by path), routines still waiting and main-thread work still queued. Once
// the run has taken everything down, bundle cache entries still counted are listed with
// the entries that hold them.

#include <ostream>
#include <string>
#include <vector>

namespace tessel_tool {

enum class ReportMode { Off, Print, Strict };

class RunReport {
  public:
    // The exit status of a strict report that found something.
    static constexpr int kLeakExit = 3;

    // Ends the game as above and reads what is left; the run's own shutdown then finds
    // these steps done.
    void EndGameAndRead();
    // Reads the cache once everything has been taken down.
    void ReadAfterShutdown();
    bool empty() const;
    // Prints the findings ("tessel: report: nothing left behind" when there are none).
    void Print(std::ostream& out) const;

  private:
    std::vector<std::string> references_;
    std::vector<std::string> cacheEntries_;
    std::vector<std::string> objects_;
    std::vector<std::string> routines_;
    std::vector<std::string> pendingWork_;
};

}  // namespace tessel_tool
