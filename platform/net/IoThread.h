#pragma once
// The process-wide I/O thread: one asio context whose thread runs every asynchronous
// connect. Started on first use; stopped and joined at process exit, while the context
// itself stays valid for sockets that are closed later in the exit.

#include <asio/io_context.hpp>

namespace net {

class IoThread {
  public:
    IoThread() = delete;
    static asio::io_context& Context();
};

}  // namespace net
