#pragma once
// The results of tessel test across its files: each test's full name, status, failure
// message and traceback and time, read from the busted output handler of each file's
// state; totals on the terminal and, on request, JUnit XML.

#include <ostream>
#include <string>
#include <vector>

namespace script {
class LuaState;
}

namespace tessel_tool {

class TestReport {
  public:
    struct Case {
        std::string file;
        std::string name;
        std::string status;  // "success", "failure", "error", "pending"
        std::string message;
        std::string trace;
        double seconds = 0;
    };

    // Runs `driver` (a chunk taking the file and the output handler's module name) in
    // the state and takes the results it left; a driver error fails the file.
    void Run(script::LuaState& state, const std::string& file, const char* driver);
    // A file that could not run at all: one error case named after the file.
    void FileFailed(const std::string& file, const std::string& why);

    bool allPassed() const;
    void PrintTotals(std::ostream& out) const;
    // Throws std::runtime_error when the file cannot be written.
    void WriteJUnit(const std::string& path) const;

  private:
    std::vector<Case> cases_;
    std::vector<std::string> files_;
};

}  // namespace tessel_tool
