#include "core/JsonHelper.h"

#include "bytes/TextEncoding.h"
#include "bytes/ZipLibUtils.h"
#include "core/TesselDebug.h"

namespace Tessel {

std::string JsonHelper::Dump(const Json& json, bool pIndented) {
    return json.dump(pIndented ? 2 : -1, ' ', false, Json::error_handler_t::replace);
}

void JsonHelper::LogReadFailure(const std::exception& error) {
    TesselDebug::LogError(std::string(error.what()) + "\n" + TesselDebug::StackTrace(error));
}

std::optional<std::string> JsonHelper::TextOf(const std::vector<uint8_t>& data,
                                              bool pIsUncompress) {
    if (!pIsUncompress)
        return DecodeUtf8Replacing(data.data(), data.size());
    try {
        std::optional<std::vector<uint8_t>> bytes = ZipLibUtils::Uncompress(data);
        if (!bytes)
            return std::nullopt;
        return DecodeUtf8Replacing(bytes->data(), bytes->size());
    } catch (const std::exception& error) {
        LogReadFailure(error);
        return std::nullopt;
    }
}

}  // namespace Tessel
