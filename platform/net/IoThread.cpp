#include "platform/net/IoThread.h"

#include <asio/executor_work_guard.hpp>

#include <thread>

namespace net {
namespace {

struct Runner {
    asio::io_context context;
    asio::executor_work_guard<asio::io_context::executor_type> work{context.get_executor()};
    std::thread thread{[this] { context.run(); }};

    ~Runner() {
        work.reset();
        context.stop();
        thread.join();
    }
};

}  // namespace

asio::io_context& IoThread::Context() {
    static Runner runner;
    return runner.context;
}

}  // namespace net
