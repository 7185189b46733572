#pragma once
// "Did you mean": the known names closest to a misspelt one, for messages that name what
// exists when a name does not.

#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The names within a small edit distance of `wanted` (letters added, removed, changed or
// two swapped; case differences count half), closest first and then in their given order,
// at most `limit` of them. None when nothing is close.
std::vector<std::string> NearestNames(std::string_view wanted,
                                      const std::vector<std::string>& names, std::size_t limit = 3);

// " (did you mean "a" or "b"?)", or "" when nothing is close.
std::string DidYouMean(std::string_view wanted, const std::vector<std::string>& names);

}  // namespace engine
