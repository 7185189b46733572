// HTTP-DNS answers and host texts are outside input. The chosen address must be empty or
// the answer's first ";" piece and a valid IPv4[:port]; a query URL must carry the host
// only in escaped form and decode back to it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "net/http/HttpDns.h"

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void CheckChosenAddress(std::string_view answer) {
    const std::string chosen = Tessel::HttpDns::ChooseAddress(answer);
    if (chosen.empty())
        return;
    Check(answer.substr(0, answer.find(';')) == chosen);
    Check(Tessel::HttpDns::IsAddress(chosen));
    Check(chosen.find_first_not_of("0123456789.:") == std::string::npos);
}

void CheckQueryUrl(std::string_view host) {
    static constexpr std::string_view kPrefix = "http://1.2.3.4/d?dn=";
    const std::string url = Tessel::HttpDns::QueryUrl("1.2.3.4", host);
    Check(url.substr(0, kPrefix.size()) == kPrefix);
    std::string decoded;
    for (std::size_t i = kPrefix.size(); i < url.size(); ++i) {
        const char c = url[i];
        Check(c != '&' && c != '#' && c != '/' && c != '?' && c != ' ');
        if (c == '%') {
            Check(i + 2 < url.size() && HexValue(url[i + 1]) >= 0 && HexValue(url[i + 2]) >= 0);
            decoded += static_cast<char>(HexValue(url[i + 1]) * 16 + HexValue(url[i + 2]));
            i += 2;
        } else {
            decoded += c;
        }
    }
    Check(decoded == host);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CheckChosenAddress(text);
    CheckQueryUrl(text);
    return 0;
}
