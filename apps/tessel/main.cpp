// The tessel tool: runs game directories and builds, reads and patches script packages
// and asset bundles.

#include <iostream>
#include <string>

#include <CLI/CLI.hpp>

#include "apps/tessel/Commands.h"
#include "apps/tessel/ToolSupport.h"

namespace {

using AddCommand = void (*)(CLI::App&);

// Every subcommand adds itself here; each lives in its own file.
constexpr AddCommand kCommands[] = {
    tessel_tool::AddPackCommand,  tessel_tool::AddUnpackCommand,  tessel_tool::AddInspectCommand,
    tessel_tool::AddPatchCommand, tessel_tool::AddRunCommand,     tessel_tool::AddBundleCommand,
    tessel_tool::AddStubsCommand, tessel_tool::AddProfileCommand, tessel_tool::AddTestCommand,
    tessel_tool::AddCheckCommand, tessel_tool::AddUpdateCommand,  tessel_tool::AddNewCommand,
};

// A command line that cannot be parsed: one "tessel: ..." line, exit status 2.
constexpr int kUsageExit = 2;

std::string CommandNames(const CLI::App& app) {
    std::string names;
    for (const CLI::App* command : app.get_subcommands({})) {
        if (!names.empty())
            names += ", ";
        names += command->get_name();
    }
    return names;
}

// Walks the subcommand words of the command line and refuses a word that names no
// subcommand, or a missing one, with the valid names: CLI11 would call either an
// unexpected argument.
void CheckSubcommands(const CLI::App& app, int argc, char** argv) {
    const CLI::App* current = &app;
    std::string words;  // the subcommand words so far, e.g. "bundle build"
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word.starts_with("-") || current->get_subcommands({}).empty())
            return;
        const CLI::App* next = nullptr;
        for (const CLI::App* command : current->get_subcommands({}))
            if (command->get_name() == word)
                next = command;
        words += words.empty() ? word : " " + word;
        if (next == nullptr)
            throw CLI::ParseError(
                "unknown command \"" + words + "\"; the commands are: " + CommandNames(*current),
                kUsageExit);
        current = next;
    }
    if (!current->get_subcommands({}).empty() && current->get_require_subcommand_min() > 0)
        throw CLI::ParseError("a command is needed" +
                                  (words.empty() ? "" : " after \"" + words + "\"") + ": " +
                                  CommandNames(*current),
                              kUsageExit);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Tessel tools: run games; build, read and patch script packages and bundles"};
    app.require_subcommand(1);
    app.set_version_flag("--version", "tessel " TESSEL_VERSION);
    for (AddCommand add : kCommands) {
        add(app);
    }
    tessel_tool::ToolLog log;
    try {
        CheckSubcommands(app, argc, argv);
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == 0)  // --help, --version
            return app.exit(error);
        const std::string message = error.what();
        std::cerr << "tessel: " << message.substr(0, message.find('\n')) << '\n';
        return kUsageExit;
    } catch (const tessel_tool::ExitWithStatus& exit) {
        return exit.status();
    } catch (const tessel_tool::ReportedFailure&) {
        return 1;
    } catch (const std::exception& error) {
        std::cerr << "tessel: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
