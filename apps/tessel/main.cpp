// The tessel tool: runs game directories and builds, reads and patches script packages
// and asset bundles.

#include <iostream>

#include <CLI/CLI.hpp>

#include "apps/tessel/Commands.h"
#include "apps/tessel/ToolSupport.h"

namespace {

using AddCommand = void (*)(CLI::App&);

// Every subcommand adds itself here; each lives in its own file.
constexpr AddCommand kCommands[] = {
    tessel_tool::AddPackCommand,
    tessel_tool::AddUnpackCommand,
    tessel_tool::AddInspectCommand,
    tessel_tool::AddPatchCommand,
    tessel_tool::AddRunCommand,
    tessel_tool::AddBundleCommand,
};

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Tessel tools: run games; build, read and patch script packages and bundles"};
    app.require_subcommand(1);
    for (AddCommand add : kCommands) {
        add(app);
    }
    tessel_tool::ToolLog log;
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return app.exit(error);
    } catch (const tessel_tool::ReportedFailure&) {
        return 1;
    } catch (const std::exception& error) {
        std::cerr << "tessel: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
