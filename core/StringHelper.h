#pragma once
// Size texts, splitting of delimited strings and the host part of addresses.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace Tessel {

class StringHelper {
  public:
    StringHelper() = delete;

    // The size with a unit: "1023 B", "1.5 KB", "1 MB"; at most two decimals, values from
    // 1024 GB on stay in GB.
    static std::string FormatBytes(int64_t bytes);

    // The authority of an http(s) address: the text after the first "//" that is followed
    // by something other than "/", up to the next "/" (port and user part included). Empty
    // when the address contains neither "http://" nor "https://" (case-sensitive).
    static std::string GetHostFromUrl(std::string_view url);

    // str split at every split character (empty pieces kept), each piece converted in
    // order; nullopt when str is empty.
    template <class Convert>
    static auto ConvertToList(std::string_view str, char split, Convert&& convert)
        -> std::optional<std::vector<std::decay_t<std::invoke_result_t<Convert&, std::string>>>> {
        using Element = std::decay_t<std::invoke_result_t<Convert&, std::string>>;
        if (str.empty())
            return std::nullopt;
        std::vector<Element> list;
        for (std::size_t start = 0;;) {
            std::size_t end = str.find(split, start);
            list.push_back(convert(std::string(str.substr(start, end - start))));
            if (end == std::string_view::npos)
                return list;
            start = end + 1;
        }
    }
};

}  // namespace Tessel
