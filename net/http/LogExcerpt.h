#pragma once
// Outside text (answers, pages, error texts of peers) as the log shows it: bounded and
// escaped, so a hostile peer cannot write huge lines or control characters into the log.

#include <cstddef>
#include <string>
#include <string_view>

namespace Tessel {

inline constexpr std::size_t kLogExcerptBytes = 128;

// At most maxBytes bytes of the text, malformed UTF-8 replaced by U+FFFD, control
// characters and "\" written as \xNN, and "...(N bytes)" after a cut.
std::string LogExcerpt(std::string_view text, std::size_t maxBytes = kLogExcerptBytes);

}  // namespace Tessel
