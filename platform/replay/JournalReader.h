#pragma once
// Reads a journal from its bytes. A wrong header throws JournalError; past the header,
// reading stops at the first record that is cut short or damaged (bad checksum, sizes
// beyond the bounds, events that overrun their record, frame numbers that do not
// increase, data after the end record) and says why in Journal::stopped, keeping every
// whole frame before it; Journal::ended says whether the end record was there. It
// never reads past its input and never expands a payload beyond Journal::kMaxPayload.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/replay/Journal.h"

namespace replay {

Journal ReadJournal(const std::uint8_t* data, std::size_t size);
// Throws JournalError when the file cannot be read.
Journal ReadJournalFile(const std::string& path);

}  // namespace replay
