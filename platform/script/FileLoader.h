#pragma once
// The process-wide source of every script file. Running a file, `require` and the
// base scripts all ask the installed loader; the framework installs its package
// loader, and without one a loader over a list of search directories is used.

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace script {

class FileLoader {
  public:
    virtual ~FileLoader() = default;

    // The bytes of the script file `name` ("GameLaunch.lua", "a/b.lua"), or nothing.
    virtual std::optional<std::string> ReadFile(const std::string& name) = 0;

    // The installed loader; installs a search-path loader over DefaultSearchDirs() when
    // none is installed yet. Safe from any thread.
    static std::shared_ptr<FileLoader> Current();
    // The installed loader or nullptr (installs nothing).
    static std::shared_ptr<FileLoader> Installed();
    // Replaces the process-wide loader; nullptr uninstalls it.
    static void Install(std::shared_ptr<FileLoader> loader);

    // Directories that Current() gives a default loader; initially the working directory.
    static void SetDefaultSearchDirs(std::vector<std::string> dirs);
    static std::vector<std::string> DefaultSearchDirs();
};

// Looks a name up in each search directory in turn; the first readable file wins.
// Names that climb out of the directories ("..", absolute paths) are refused.
class SearchPathLoader final : public FileLoader {
  public:
    explicit SearchPathLoader(std::vector<std::string> searchDirs);
    std::optional<std::string> ReadFile(const std::string& name) override;
    const std::vector<std::string>& searchDirs() const { return searchDirs_; }

  private:
    std::vector<std::string> searchDirs_;
};

}  // namespace script
