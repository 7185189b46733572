#include "platform/net/IoThread.h"

#include <asio/executor_work_guard.hpp>

#include <thread>

namespace net {
namespace {

struct Runner {
    asio::io_context context;
    asio::executor_work_guard<asio::io_context::executor_type> work{context.get_executor()};
    std::thread thread{[this] { context.run(); }};

    void Stop() {
        work.reset();
        context.stop();
        if (thread.joinable())
            thread.join();
    }
};

// Stops the thread at exit but keeps the context: sockets held by objects that are
// destroyed later still close (and post) into it; nothing runs any more.
struct StopAtExit {
    Runner* runner;
    ~StopAtExit() { runner->Stop(); }
};

}  // namespace

asio::io_context& IoThread::Context() {
    static Runner* const runner = new Runner();
    static StopAtExit stop{runner};
    return runner->context;
}

}  // namespace net
