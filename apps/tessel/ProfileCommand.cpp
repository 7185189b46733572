// tessel profile summary OUT: prints the top lines by self time and the heaviest frames
// of a profile that tessel run --profile wrote.

#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "apps/tessel/Commands.h"
#include "apps/tessel/ProfileData.h"

namespace tessel_tool {

void AddProfileCommand(CLI::App& app) {
    CLI::App* profile = app.add_subcommand("profile", "Read profiles written by run --profile");
    profile->require_subcommand(1);
    CLI::App* summary =
        profile->add_subcommand("summary", "Print the top lines and the heaviest frames");
    auto path = std::make_shared<std::string>();
    summary->add_option("OUT", *path, "The profile (the JSON file)")
        ->required()
        ->check(CLI::ExistingFile);
    summary->callback([path] {
        std::ifstream in(*path, std::ios::binary);
        const nlohmann::json speedscope = nlohmann::json::parse(in, nullptr, false);
        if (speedscope.is_discarded())
            throw std::runtime_error(*path + " is not JSON");
        try {
            PrintSummary(Summarize(speedscope), std::cout);
        } catch (const std::runtime_error& error) {
            throw std::runtime_error(*path + ": " + error.what());
        }
    });
}

}  // namespace tessel_tool
