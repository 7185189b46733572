#pragma once
// The HTTP-DNS service: where it is, how a query is written and how its answer is read.
// Answers are outside input: only an IPv4 address, optionally with ":port", counts.

#include <cstddef>
#include <string>
#include <string_view>

namespace Tessel {

class HttpDns {
  public:
    static constexpr const char* kAddressVariable = "TESSEL_HTTPDNS_ADDRESS";
    // An answer holds a few addresses; a longer one fails the lookup.
    static constexpr std::size_t kMaxAnswerSize = 1024;

    // The resolver's "IPv4[:port]": the environment variable when it holds a valid one,
    // else the build setting.
    static std::string ResolverAddress();
    // "http://<resolver>/d?dn=<host>", the host percent-encoded so it cannot add query
    // parameters or change the path.
    static std::string QueryUrl(std::string_view resolver, std::string_view host);
    // The text before the first ";" of an answer (the whole text without one) when it is
    // an IPv4 address with an optional port; "" otherwise.
    static std::string ChooseAddress(std::string_view answer);
    // Dotted-quad IPv4 (each part 0-255, no leading zeros beyond "0"), then optionally ":"
    // and a port 1-65535.
    static bool IsAddress(std::string_view text);
};

}  // namespace Tessel
