#include "platform/script/debug/DapReader.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace script::debug {
namespace {

constexpr std::string_view kHeaderEnd = "\r\n\r\n";
constexpr std::string_view kLengthName = "content-length";

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

bool NameIs(std::string_view name, std::string_view expected) {
    return name.size() == expected.size() &&
           std::equal(name.begin(), name.end(), expected.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

}  // namespace

void DapReader::Feed(std::string_view bytes) {
    if (!broken())
        buffer_.append(bytes);
}

DapReader::Result DapReader::Break(std::string error) {
    error_ = std::move(error);
    buffer_.clear();
    buffer_.shrink_to_fit();
    return {Status::Broken, {}, error_};
}

bool DapReader::ParseHeader(std::string_view header) {
    bool found = false;
    while (!header.empty()) {
        const std::size_t end = header.find("\r\n");
        const std::string_view line = header.substr(0, end);
        header.remove_prefix(end == std::string_view::npos ? header.size() : end + 2);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            Break("a header line without a colon");
            return false;
        }
        if (!NameIs(Trim(line.substr(0, colon)), kLengthName))
            continue;
        const std::string_view value = Trim(line.substr(colon + 1));
        std::size_t length = 0;
        const auto [rest, code] =
            std::from_chars(value.data(), value.data() + value.size(), length);
        if (code == std::errc::result_out_of_range ||
            (code == std::errc() && rest == value.data() + value.size() && length > kMaxBody)) {
            Break("a message of " + std::string(value) + " bytes exceeds the limit of " +
                  std::to_string(kMaxBody) + " bytes");
            return false;
        }
        if (code != std::errc() || rest != value.data() + value.size() || value.empty()) {
            Break("Content-Length is not a number");
            return false;
        }
        bodyLength_ = length;
        found = true;
    }
    if (!found) {
        Break("a header without Content-Length");
        return false;
    }
    return true;
}

DapReader::Result DapReader::Next() {
    if (broken())
        return {Status::Broken, {}, error_};
    if (!haveHeader_) {
        const std::size_t end = buffer_.find(kHeaderEnd);
        if (end == std::string::npos) {
            if (buffer_.size() > kMaxHeader + kHeaderEnd.size())
                return Break("a header block over " + std::to_string(kMaxHeader) + " bytes");
            return {Status::NeedMore, {}, {}};
        }
        if (end > kMaxHeader)
            return Break("a header block over " + std::to_string(kMaxHeader) + " bytes");
        if (!ParseHeader(std::string_view(buffer_).substr(0, end)))
            return {Status::Broken, {}, error_};
        buffer_.erase(0, end + kHeaderEnd.size());
        haveHeader_ = true;
    }
    if (buffer_.size() < bodyLength_)
        return {Status::NeedMore, {}, {}};
    Result result{Status::Message, buffer_.substr(0, bodyLength_), {}};
    buffer_.erase(0, bodyLength_);
    haveHeader_ = false;
    return result;
}

bool JsonDepthWithin(std::string_view text, int limit) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

}  // namespace script::debug
