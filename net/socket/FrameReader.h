#pragma once
// Reads the frames of the socket channel from a blocking byte source: a header of
// RECEIVE_HEADER_SIZE bytes, completed by at most six more receives (each logged), then
// the body the header's size field announces. It never asks the source for more than
// the frame needs, and refuses an oversize body before allocating it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "net/socket/IMsgPacket.h"

namespace Tessel {

class FrameReader {
  public:
    static constexpr int kHeaderRetries = 6;

    // Fills up to `size` bytes at `data`; returns the count, 0 when the stream has ended.
    // May throw; the error passes through ReadFrame.
    using Receive = std::function<std::size_t(std::uint8_t* data, std::size_t size)>;

    // Takes RECEIVE_HEADER_SIZE now; the header array is reused for every frame. Throws
    // std::invalid_argument when it is negative.
    explicit FrameReader(Receive receive);

    // `source` read ahead through a buffer of `capacity` bytes, so that one receive from
    // the source can bring in several frames. Each call still makes at most one receive
    // from the source, and only when its buffered bytes do not cover the request: a call
    // returns what a single direct receive would have returned had the bytes been left in
    // the source. Requests of at least `capacity` bytes read straight into place.
    static Receive ReadAhead(Receive source, std::size_t capacity);

    // The next frame as a packet whose Buffer is the payload. Nullptr when the frame is
    // refused as oversize ("packet size > {0} " logged as a warning): nothing more may be
    // read then. Throws std::runtime_error when the header is still short after the sixth
    // retry or the stream ends inside the body. A size field that leaves no body (below
    // 12 with the default header) gives an empty payload.
    std::shared_ptr<IMsgPacket> ReadFrame();
    // Header bytes read per frame.
    std::size_t HeaderSize() const { return header_.size(); }

  private:
    void ReadHeader();
    std::vector<std::uint8_t> ReadBody(std::size_t length);

    Receive receive_;
    std::vector<std::uint8_t> header_;
};

}  // namespace Tessel
