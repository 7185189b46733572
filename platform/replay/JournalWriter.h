#pragma once
// Writes a journal as the run goes: the header at once, then each frame's record as
// soon as the frame ends, in one write() to the system (no buffering in the process, no
// fsync), so that a crash of the game loses at most the frame in progress. The record's
// buffers are kept from frame to frame.

#include <string>
#include <vector>

#include "platform/replay/Journal.h"

namespace replay {

class JournalWriter {
  public:
    // Throws JournalError when the file cannot be created.
    explicit JournalWriter(const std::string& path);
    ~JournalWriter();
    JournalWriter(const JournalWriter&) = delete;
    JournalWriter& operator=(const JournalWriter&) = delete;

    // Frame numbers must increase (std::invalid_argument otherwise); a payload beyond
    // Journal::kMaxPayload is refused the same way. Throws JournalError on a write error.
    void Write(const JournalFrame& frame);

    // Writes the end record: the run finished after frame `lastFrame` (not before the
    // last frame written). Nothing may be written after it.
    void Finish(std::uint64_t lastFrame);

    // The bytes of one record (for tools that rewrite journals).
    static std::vector<std::uint8_t> Record(const JournalFrame& frame);
    static std::vector<std::uint8_t> EndRecord(std::uint64_t lastFrame);
    static std::vector<std::uint8_t> Header();

  private:
    // Writes all the bytes; false on a write error.
    bool WriteAll(const std::vector<std::uint8_t>& bytes);

    int fd_;
    std::string path_;
    bool wroteFrame_ = false;
    bool finished_ = false;
    std::uint64_t lastFrame_ = 0;
    std::vector<std::uint8_t> record_, payload_, deflated_;
};

}  // namespace replay
