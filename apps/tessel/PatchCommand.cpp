// tessel patch make OLD NEW OUT / tessel patch apply BASE PATCH OUT.
// The summaries are the ones the package class logs; the tool's log sends them to stdout.

#include <memory>
#include <stdexcept>
#include <string>

#include "apps/tessel/Commands.h"
#include "apps/tessel/ToolSupport.h"

namespace tessel_tool {
namespace {

// Both patch subcommands share one options struct and one registration function, and differ only
// in their argument names and the function they run. "first" and "second" hold OLD and NEW for
// make, BASE and PATCH for apply. Each run resolves the key once and reads both packages with it,
// so the two must open with the same key. OUT is written last, after both reads have succeeded.
struct PatchOptions {
    std::string first;
    std::string second;
    std::string output;
    std::string key;
};

void MakePatch(const PatchOptions& options) {
    const auto key = ResolveKey(options.key);
    const Tessel::LuaScript oldZip = ReadPackage(options.first, key);
    const Tessel::LuaScript newZip = ReadPackage(options.second, key);
    Tessel::LuaScript::MakePatch(oldZip, newZip).SaveToFile(options.output);
}

void ApplyPatch(const PatchOptions& options) {
    const auto key = ResolveKey(options.key);
    // Not const, because the merge changes this package in place and the result is saved from it.
    // A refused patch throws before the save, so OUT stays untouched: a version 3 patch on a
    // version 3 base ends there.
    Tessel::LuaScript base = ReadPackage(options.first, key);
    const Tessel::LuaScript patch = ReadPackage(options.second, key);
    // MergePatch refuses only a patch that is not newer, after logging its own line.
    if (!base.MergePatch(patch)) {
        throw std::runtime_error(
            "the patch was not applied: its version (" + std::to_string(patch.scriptVersion()) +
            ") must be higher than the package's (" + std::to_string(base.scriptVersion()) +
            "); make the patch from a newer package (tessel pack --version N)");
    }
    base.SaveToFile(options.output);
}

void AddPatchSubcommand(CLI::App* patch, const char* name, const char* description,
                        const char* firstName, const char* secondName,
                        void (*run)(const PatchOptions&)) {
    // Each call makes its own options, so make and apply never share values; the callback's copy
    // of the pointer keeps them alive until parsing fills them.
    auto options = std::make_shared<PatchOptions>();
    CLI::App* command = patch->add_subcommand(name, description);
    command->add_option(firstName, options->first, "Package file")->required();
    command->add_option(secondName, options->second, "Package file")->required();
    command->add_option("OUT", options->output, "Package file to write")->required();
    AddKeyOption(command, options->key);
    command->callback([options, run] { run(*options); });
}

}  // namespace

void AddPatchCommand(CLI::App& app) {
    CLI::App* patch = app.add_subcommand("patch", "Make or apply script patches");
    // Exactly one of make or apply must follow, so a bare "tessel patch" is a usage error.
    patch->require_subcommand(1);
    AddPatchSubcommand(patch, "make", "Write the patch that turns OLD into NEW", "OLD", "NEW",
                       MakePatch);
    AddPatchSubcommand(patch, "apply", "Apply PATCH to BASE and write the result", "BASE", "PATCH",
                       ApplyPatch);
}

}  // namespace tessel_tool
