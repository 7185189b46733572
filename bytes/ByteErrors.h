#pragma once
// Errors raised by the byte-stream decoders. Every decoder of outside bytes reports
// malformed or short input through one of these instead of reading past its input.

#include <stdexcept>

namespace Tessel {

// Base of every byte-stream decoding error.
class ByteStreamError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A gzip stream that is truncated, corrupt or too large to expand.
class GzipError : public ByteStreamError {
  public:
    using ByteStreamError::ByteStreamError;
};

// A gzip stream that expands beyond the size its caller allows.
class GzipSizeError : public GzipError {
  public:
    using GzipError::GzipError;
};

// A read that needs more bytes than remain in the stream.
class EndOfDataError : public ByteStreamError {
  public:
    EndOfDataError() : ByteStreamError("Unable to read beyond the end of the stream.") {}
};

// Bytes that are not well-formed UTF-8 where strict UTF-8 is required, or Base64 text
// that does not decode.
class EncodingError : public ByteStreamError {
  public:
    using ByteStreamError::ByteStreamError;
};

}  // namespace Tessel
