#include "net/socket/FrameReader.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/TesselDebug.h"
#include "net/socket/ByteMsgPacket.h"

namespace Tessel {
namespace {

std::size_t ReceiveHeaderSize() {
    const int size = ByteMsgPacket::RECEIVE_HEADER_SIZE.load();
    if (size < 0)
        throw std::invalid_argument("RECEIVE_HEADER_SIZE is negative");
    return static_cast<std::size_t>(size);
}

std::string RetryText(const std::vector<std::uint8_t>& header, std::size_t received, int retry) {
    std::string text = ": RECEIVE_HEADER_SIZE = " + std::to_string(received) + ";retry " +
                       std::to_string(retry) + ";\n content:(";
    for (std::size_t i = 0; i < received; ++i) {
        if (i != 0)
            text += ',';
        text += std::to_string(header[i]);
    }
    return text + ")\n";
}

}  // namespace

FrameReader::Receive FrameReader::ReadAhead(Receive source, std::size_t capacity) {
    struct Buffer {
        Receive source;
        std::vector<std::uint8_t> bytes;
        std::size_t begin = 0, end = 0;

        std::size_t operator()(std::uint8_t* data, std::size_t size) {
            std::size_t copied = Take(data, size);
            if (copied == size)
                return copied;
            // The buffer is empty now: one receive, straight into place when it is large.
            begin = end = 0;
            if (size - copied >= bytes.size())
                return copied + source(data + copied, size - copied);
            end = source(bytes.data(), bytes.size());
            return copied + Take(data + copied, size - copied);
        }
        std::size_t Take(std::uint8_t* data, std::size_t size) {
            const std::size_t count = std::min(size, end - begin);
            std::memcpy(data, bytes.data() + begin, count);
            begin += count;
            return count;
        }
    };
    auto buffer =
        std::make_shared<Buffer>(Buffer{std::move(source), std::vector<std::uint8_t>(capacity)});
    return [buffer](std::uint8_t* data, std::size_t size) { return (*buffer)(data, size); };
}

FrameReader::FrameReader(Receive receive)
    : receive_(std::move(receive)), header_(ReceiveHeaderSize()) {}

void FrameReader::ReadHeader() {
    const std::size_t size = header_.size();
    std::size_t received = receive_(header_.data(), size);
    int retry = 0;
    while (received < size) {
        received += receive_(header_.data() + received, size - received);
        ++retry;
        const std::string text = RetryText(header_, received, retry);
        TesselDebug::Log(text);
        if (retry == kHeaderRetries)
            throw std::runtime_error(text);
    }
}

std::vector<std::uint8_t> FrameReader::ReadBody(std::size_t length) {
    std::vector<std::uint8_t> body(length);
    std::size_t received = 0;
    while (received < length) {
        const std::size_t count = receive_(body.data() + received, length - received);
        if (count == 0)
            throw std::runtime_error("RECEIVE_HEADER_SIZE=" + std::to_string(count));
        received += count;
    }
    return body;
}

std::shared_ptr<IMsgPacket> FrameReader::ReadFrame() {
    ReadHeader();
    std::shared_ptr<IMsgPacket> packet = ByteMsgPacket::GetInstance();
    packet->parseHead(header_);
    // The size field is unsigned: computed without wrapping, a size of 2^31 + 12 or more
    // is a body of 2 GiB or more (oversize), while one below the header leaves no body.
    const std::int64_t length =
        static_cast<std::int64_t>(packet->Size()) + 4 - static_cast<std::int64_t>(header_.size());
    const int maxSize = ByteMsgPacket::MAX_RECV_SIZE.load();
    if (length > maxSize) {
        TesselDebug::LogWarning("packet size > " + std::to_string(maxSize) + " ");
        return nullptr;
    }
    if (length > 0)
        packet->SetBuffer(ReadBody(static_cast<std::size_t>(length)));
    return packet;
}

}  // namespace Tessel
