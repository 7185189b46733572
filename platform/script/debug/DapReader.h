#pragma once
// Splits the byte stream of a debug adapter connection into its messages: each is a
// header block ("Content-Length: N", other header lines ignored, ended by an empty
// line, lines ended by CRLF) followed by N bytes of JSON. The reader holds at most one
// header block and one body beyond what was fed since the last Next(): a header block
// over kMaxHeader bytes, a length over kMaxBody or a header without a length breaks the
// stream for good (framing cannot be recovered), and Next() reports why.

#include <cstddef>
#include <string>
#include <string_view>

namespace script::debug {

class DapReader {
  public:
    static constexpr std::size_t kMaxHeader = 1024;
    static constexpr std::size_t kMaxBody = 4u << 20;

    enum class Status { Message, NeedMore, Broken };
    struct Result {
        Status status;
        std::string body;   // the message's bytes (Message)
        std::string error;  // why the stream broke (Broken)
    };

    // Appends received bytes; ignored once the stream is broken.
    void Feed(std::string_view bytes);
    // The next complete message, NeedMore, or Broken (again on every later call).
    Result Next();
    bool broken() const { return !error_.empty(); }

  private:
    Result Break(std::string error);
    // Parses the header block ending at `end`; false (after Break) when it is invalid.
    bool ParseHeader(std::string_view header);

    std::string buffer_;
    std::size_t bodyLength_ = 0;
    bool haveHeader_ = false;
    std::string error_;
};

// Whether the JSON text nests arrays and objects no deeper than `limit` (strings are
// skipped, so brackets inside them do not count). Checked before parsing a message so a
// deeply nested one cannot exhaust the stack of a recursive parser or destructor.
bool JsonDepthWithin(std::string_view text, int limit);

}  // namespace script::debug
