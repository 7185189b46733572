#include "net/http/HttpDns.h"

#include <cstdlib>

#include "net/http/HttpDnsAddress.h"

namespace Tessel {
namespace {

bool IsDigits(std::string_view text) {
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// A decimal number without a leading zero (unless it is "0") and at most `max`.
bool IsNumberUpTo(std::string_view text, long max) {
    if (!IsDigits(text) || text.size() > 5 || (text.size() > 1 && text[0] == '0'))
        return false;
    long value = 0;
    for (char c : text)
        value = value * 10 + (c - '0');
    return value <= max;
}

bool IsDottedQuad(std::string_view text) {
    for (int part = 0; part < 4; ++part) {
        const std::size_t dot = text.find('.');
        const bool last = part == 3;
        if (last != (dot == std::string_view::npos))
            return false;
        if (!IsNumberUpTo(text.substr(0, dot), 255))
            return false;
        if (!last)
            text.remove_prefix(dot + 1);
    }
    return true;
}

bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

}  // namespace

bool HttpDns::IsAddress(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return IsDottedQuad(text);
    const std::string_view port = text.substr(colon + 1);
    return IsDottedQuad(text.substr(0, colon)) && IsNumberUpTo(port, 65535) && port != "0";
}

std::string HttpDns::ResolverAddress() {
    const char* configured = std::getenv(kAddressVariable);
    if (configured && IsAddress(configured))
        return configured;
    return kHttpDnsAddress;
}

std::string HttpDns::QueryUrl(std::string_view resolver, std::string_view host) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string url = "http://" + std::string(resolver) + "/d?dn=";
    for (unsigned char c : host) {
        if (IsUnreserved(c)) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 15];
        }
    }
    return url;
}

std::string HttpDns::ChooseAddress(std::string_view answer) {
    const std::string_view first = answer.substr(0, answer.find(';'));
    return IsAddress(first) ? std::string(first) : std::string();
}

}  // namespace Tessel
