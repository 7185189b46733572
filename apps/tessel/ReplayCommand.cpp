// tessel replay inspect FILE / tessel replay cut FILE --frames A-B -o OUT: reads session
// journals. inspect prints the frames, the events per kind with their sizes, and where a
// journal that was cut short or damaged stops; cut writes the whole frames A to B (their
// numbers kept) to a new journal, to make a bug report small.

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "apps/tessel/Commands.h"
#include "apps/tessel/ToolSupport.h"
#include "platform/replay/JournalReader.h"
#include "platform/replay/JournalWriter.h"

namespace tessel_tool {
namespace {

struct ReplayOptions {
    std::string file;
    std::string frames;  // "A-B"
    std::string output;
};

struct EventTally {
    std::uint64_t count = 0;
    std::uint64_t bytes = 0;
};

void PrintStop(const replay::Journal& journal) {
    if (!journal.stopped.empty())
        std::cout << "incomplete: " << journal.stopped << " (" << journal.frames.size()
                  << " whole frames read)\n";
    else if (!journal.ended)
        std::cout << "incomplete: no end record (the recording stopped early; "
                  << journal.frames.size() << " whole frames read)\n";
}

void Inspect(const ReplayOptions& options) {
    const replay::Journal journal = replay::ReadJournalFile(options.file);
    std::cout << options.file << ": journal version " << int{replay::Journal::kVersion} << ", "
              << std::filesystem::file_size(options.file) << " bytes\n";
    if (journal.frames.empty()) {
        std::cout << "frames: none\n";
    } else {
        std::cout << "frames: " << journal.frames.size() << " recorded, "
                  << journal.frames.front().number << "-" << journal.frames.back().number << "\n";
    }
    std::map<std::uint8_t, EventTally> tallies;
    for (const replay::JournalFrame& frame : journal.frames) {
        for (const replay::JournalEvent& event : frame.events) {
            EventTally& tally = tallies[static_cast<std::uint8_t>(event.kind)];
            ++tally.count;
            tally.bytes += event.data.size();
        }
    }
    for (const auto& [kind, tally] : tallies)
        std::cout << "  " << replay::EventKindName(kind) << ": " << tally.count << " events, "
                  << tally.bytes << " bytes\n";
    PrintStop(journal);
}

// "A-B" with A <= B, both whole numbers.
std::pair<std::uint64_t, std::uint64_t> FrameRange(const std::string& text) {
    const auto dash = text.find('-');
    const auto number = [&](const std::string& part) {
        if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos ||
            part.size() > 18)
            throw std::runtime_error("--frames: expected A-B (two frame numbers), got \"" + text +
                                     "\"");
        return std::stoull(part);
    };
    if (dash == std::string::npos)
        number("");
    const std::uint64_t first = number(text.substr(0, dash));
    const std::uint64_t last = number(text.substr(dash + 1));
    if (first > last)
        throw std::runtime_error("--frames: " + text + " ends before it begins");
    return {first, last};
}

void Cut(const ReplayOptions& options) {
    const auto [first, last] = FrameRange(options.frames);
    const replay::Journal journal = replay::ReadJournalFile(options.file);
    PrintStop(journal);
    if (std::filesystem::absolute(options.output) == std::filesystem::absolute(options.file))
        throw std::runtime_error("-o: the cut journal must not replace " + options.file);
    replay::JournalWriter writer(options.output);
    std::size_t kept = 0;
    for (const replay::JournalFrame& frame : journal.frames) {
        if (frame.number < first || frame.number > last)
            continue;
        writer.Write(frame);
        ++kept;
    }
    // A cut ends where its range does (or where the journal did).
    if (journal.ended || (!journal.frames.empty() && last < journal.frames.back().number))
        writer.Finish(journal.ended ? std::min(last, journal.endFrame) : last);
    std::cout << options.output << ": " << kept << " frames of " << first << "-" << last << "\n";
}

}  // namespace

void AddReplayCommand(CLI::App& app) {
    CLI::App* replayCommand = app.add_subcommand("replay", "Read session journals");
    replayCommand->require_subcommand(1);
    auto options = std::make_shared<ReplayOptions>();

    CLI::App* inspect = replayCommand->add_subcommand(
        "inspect", "Print a journal's frames and its events per kind");
    inspect->add_option("FILE", options->file, "Session journal")
        ->required()
        ->check(CLI::ExistingFile);
    inspect->callback([options] { Inspect(*options); });

    CLI::App* cut =
        replayCommand->add_subcommand("cut", "Write the frames A to B of a journal to a new one");
    cut->add_option("FILE", options->file, "Session journal")->required()->check(CLI::ExistingFile);
    cut->add_option("--frames", options->frames, "The frames to keep, A-B")->required();
    cut->add_option("-o,--output", options->output, "The journal to write")->required();
    cut->callback([options] { Cut(*options); });
}

}  // namespace tessel_tool
