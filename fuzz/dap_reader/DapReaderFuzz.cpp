// Feeds arbitrary bytes to the debug adapter's message reader in pieces whose sizes the
// input chooses, and parses each message the way the server does (depth checked first).

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "platform/script/debug/DapReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::size_t piece = 1 + data[0] % 64;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    script::debug::DapReader reader;
    for (std::size_t at = 0; at < input.size(); at += piece) {
        reader.Feed(input.substr(at, piece));
        while (true) {
            script::debug::DapReader::Result result = reader.Next();
            if (result.status != script::debug::DapReader::Status::Message)
                break;
            if (script::debug::JsonDepthWithin(result.body, 64))
                (void)nlohmann::json::parse(result.body, nullptr, false);
        }
        if (reader.broken())
            break;
    }
    return 0;
}
