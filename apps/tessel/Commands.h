#pragma once
// The subcommands of the tessel tool. Each file adds one subcommand to the app; its
// callback throws on failure (main turns that into one line on stderr and exit 1).

#include <CLI/CLI.hpp>

namespace tessel_tool {

void AddPackCommand(CLI::App& app);
void AddUnpackCommand(CLI::App& app);
void AddInspectCommand(CLI::App& app);
void AddPatchCommand(CLI::App& app);
void AddRunCommand(CLI::App& app);
void AddBundleCommand(CLI::App& app);
void AddStubsCommand(CLI::App& app);
void AddCheckCommand(CLI::App& app);
void AddUpdateCommand(CLI::App& app);

}  // namespace tessel_tool
