#include "platform/replay/Journal.h"

namespace replay {

std::string_view EventKindName(std::uint8_t kind) {
    static constexpr std::string_view kNames[] = {"",
                                                  "frame delta",
                                                  "socket connect",
                                                  "socket received",
                                                  "socket sent",
                                                  "http response",
                                                  "http request",
                                                  "sdk answer",
                                                  "sdk call",
                                                  "input",
                                                  "clock",
                                                  "random seed",
                                                  "host lookup",
                                                  "ui input"};
    return kind <= kLastEventKind ? kNames[kind] : std::string_view();
}

}  // namespace replay
