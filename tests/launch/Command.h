#pragma once
// Runs the built tessel binary as a user would, capturing its exit status and streams.

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/launch/GameDir.h"

namespace Tessel::testing {

struct Outcome {
    int exitCode;
    std::string out;
    std::string err;
};

// `environment` holds assignments put in front of the command (VAR=value ...).
inline Outcome RunTessel(const std::filesystem::path& scratch, const std::string& arguments,
                         const std::string& environment = "") {
    const auto out = scratch / "stdout";
    const auto err = scratch / "stderr";
    const std::string command = "env -u TESSEL_SCRIPT_KEY " + environment + " " + TESSEL_CLI + " " +
                                arguments + " >" + out.string() + " 2>" + err.string();
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(out), ReadText(err)};
}

}  // namespace Tessel::testing
