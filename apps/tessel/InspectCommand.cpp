// tessel inspect PKG: version, stored and recomputed content hash, entries with sizes.

#include <cstdio>
#include <iostream>
#include <memory>

#include "apps/tessel/Commands.h"
#include "apps/tessel/ToolSupport.h"

namespace tessel_tool {
namespace {

// CLI11 fills one options object while parsing, then the callback reads the package with the
// resolved key and prints its summary to stdout. A stored hash that differs from the recomputed
// one is only reported, so the command still succeeds.
struct InspectOptions {
    std::string package;
    std::string key;
};

// Gives the compressed size as a percentage of the uncompressed one: 250 bytes for 1000 prints
// "25.0%", and data that grew prints more than 100%. A length of zero gives "-" instead of
// dividing by zero.
std::string Ratio(const Tessel::LuaFileInfo& info) {
    if (info.uncompressLength == 0) {
        return "-";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f%%",
                  100.0 * static_cast<double>(info.compressData.size()) / info.uncompressLength);
    return text;
}

void Inspect(const InspectOptions& options) {
    const Tessel::LuaScript script = ReadPackage(options.package, ResolveKey(options.key));
    const std::string recomputed = script.HashScriptCode();
    std::cout << "version: " << script.scriptVersion() << '\n'
              << "stored hash: " << script.scriptHashCode() << '\n'
              << "recomputed hash: " << recomputed
              << (recomputed == script.scriptHashCode() ? " (matches)" : " (differs)") << '\n'
              << "entries: " << script.fileDict().size() << '\n';
    for (const auto& [name, info] : script.fileDict()) {
        std::cout << "  " << name << "  size=" << info.uncompressLength
                  << " compressed=" << info.compressData.size() << " ratio=" << Ratio(info)
                  << (info.isDeletionMarker() ? "  (deletion marker)" : "") << '\n';
    }
}

}  // namespace

void AddInspectCommand(CLI::App& app) {
    // CLI11 keeps references to these strings and writes them after this function has returned;
    // the callback's copy of the pointer keeps them alive until then.
    auto options = std::make_shared<InspectOptions>();
    CLI::App* command = app.add_subcommand("inspect", "Show a package's version, hash and entries");
    command->add_option("PKG", options->package, "Package file")->required();
    AddKeyOption(command, options->key);
    command->callback([options] { Inspect(*options); });
}

}  // namespace tessel_tool
