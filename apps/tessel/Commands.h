#pragma once
// The subcommands of the tessel tool. Each file adds one subcommand to the app; its
// callback throws on failure (main turns that into one line on stderr and exit 1).

#include <string>

#include <CLI/CLI.hpp>

namespace tessel_tool {

void AddPackCommand(CLI::App& app);
void AddUnpackCommand(CLI::App& app);
void AddInspectCommand(CLI::App& app);
void AddPatchCommand(CLI::App& app);
void AddRunCommand(CLI::App& app);
void AddBundleCommand(CLI::App& app);
void AddStubsCommand(CLI::App& app);
void AddProfileCommand(CLI::App& app);
void AddTestCommand(CLI::App& app);
void AddCheckCommand(CLI::App& app);
void AddUpdateCommand(CLI::App& app);
void AddNewCommand(CLI::App& app);

// What tessel run does with a source directory: `tessel pack` and `tessel bundle build`.
void PackScripts(const std::string& sourceDir, const std::string& output, const std::string& key);
void BuildBundles(const std::string& sourceDir, const std::string& outputDir);

}  // namespace tessel_tool
