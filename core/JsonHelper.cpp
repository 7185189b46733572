#include "core/JsonHelper.h"

#include "bytes/TextEncoding.h"
#include "bytes/ZipLibUtils.h"
#include "core/TesselDebug.h"

#include <string_view>

namespace Tessel {

std::string JsonHelper::Dump(const Json& json, bool pIndented) {
    return json.dump(pIndented ? 2 : -1, ' ', false, Json::error_handler_t::replace);
}

namespace {

// The reader's message without its "[json.exception.type_error.302] " prefix.
std::string DetailOf(const nlohmann::detail::exception& error) {
    const std::string_view what = error.what();
    const std::size_t end = what.starts_with("[json.exception.") ? what.find("] ") : what.npos;
    return std::string(end == what.npos ? what : what.substr(end + 2));
}

}  // namespace

JsonMemberError::JsonMemberError(int id, std::string path, std::string kind, std::string detail)
    : nlohmann::detail::exception(id, (kind + " at " + path + ": " + detail).c_str()),
      path_(std::move(path)),
      kind_(std::move(kind)),
      detail_(std::move(detail)) {}

namespace json_detail {

void RethrowAtMember(std::string_view segment) {
    try {
        throw;
    } catch (const JsonMemberError& error) {
        const std::string& rest = error.path();
        std::string path(segment);
        path += rest.starts_with('[') ? rest : "." + rest;
        throw JsonMemberError(error.id, std::move(path), error.kind(), error.detail());
    } catch (const nlohmann::detail::exception& error) {
        throw JsonMemberError(error.id, std::string(segment), TesselDebug::ErrorKind(error),
                              DetailOf(error));
    }
}

}  // namespace json_detail

void JsonHelper::LogReadFailure(const std::exception& error) {
    if (const auto* member = dynamic_cast<const JsonMemberError*>(&error))
        TesselDebug::LogError("JSON " + std::string(member->what()));
    else if (const auto* json = dynamic_cast<const nlohmann::detail::exception*>(&error))
        TesselDebug::LogError("JSON " + TesselDebug::ErrorKind(error) + ": " + DetailOf(*json));
    else
        TesselDebug::LogError(TesselDebug::Describe(error));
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
