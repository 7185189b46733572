#include "platform/engine/NearestNames.h"

#include <algorithm>
#include <cctype>

namespace engine {
namespace {

// Edit costs in halves, so a change of case alone costs less than any other edit.
constexpr int kEdit = 2;
constexpr int kCaseOnly = 1;

int SubstitutionCost(char a, char b) {
    if (a == b)
        return 0;
    const bool sameLetter =
        std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    return sameLetter ? kCaseOnly : kEdit;
}

// Optimal string alignment distance (insert, delete, substitute, swap of neighbours).
int Distance(std::string_view a, std::string_view b) {
    const std::size_t n = a.size();
    const std::size_t m = b.size();
    std::vector<std::vector<int>> d(n + 1, std::vector<int>(m + 1, 0));
    for (std::size_t i = 0; i <= n; ++i)
        d[i][0] = static_cast<int>(i) * kEdit;
    for (std::size_t j = 0; j <= m; ++j)
        d[0][j] = static_cast<int>(j) * kEdit;
    for (std::size_t i = 1; i <= n; ++i) {
        for (std::size_t j = 1; j <= m; ++j) {
            d[i][j] = std::min({d[i - 1][j] + kEdit, d[i][j - 1] + kEdit,
                                d[i - 1][j - 1] + SubstitutionCost(a[i - 1], b[j - 1])});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + kEdit);
        }
    }
    return d[n][m];
}

// Long names may be further off than short ones: a third of the longer name's letters,
// at least one edit and at most three.
int Tolerance(std::string_view a, std::string_view b) {
    const int letters = static_cast<int>(std::max(a.size(), b.size()));
    return std::clamp(letters / 3, 1, 3) * kEdit;
}

}  // namespace

std::vector<std::string> NearestNames(std::string_view wanted,
                                      const std::vector<std::string>& names, std::size_t limit) {
    // Long inputs are compared by their start only: the table is n*m.
    constexpr std::size_t kLongest = 256;
    wanted = wanted.substr(0, kLongest);
    std::vector<std::pair<int, std::size_t>> close;  // distance, index
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string_view name = std::string_view(names[i]).substr(0, kLongest);
        if (name == wanted)
            continue;
        const int distance = Distance(wanted, name);
        if (distance <= Tolerance(wanted, name))
            close.emplace_back(distance, i);
    }
    std::stable_sort(close.begin(), close.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> nearest;
    for (const auto& [distance, index] : close) {
        if (nearest.size() == limit)
            break;
        if (std::find(nearest.begin(), nearest.end(), names[index]) == nearest.end())
            nearest.push_back(names[index]);
    }
    return nearest;
}

std::string DidYouMean(std::string_view wanted, const std::vector<std::string>& names) {
    const std::vector<std::string> nearest = NearestNames(wanted, names);
    if (nearest.empty())
        return "";
    std::string text = " (did you mean ";
    for (std::size_t i = 0; i < nearest.size(); ++i) {
        if (i > 0)
            text += i + 1 == nearest.size() ? " or " : ", ";
        text += "\"" + nearest[i] + "\"";
    }
    return text + "?)";
}

}  // namespace engine
