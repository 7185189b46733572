#include "net/http/HttpWorkers.h"

#include "platform/web/WorkerPool.h"

namespace Tessel {

void HttpWorkers::Post(std::function<void()> task) {
    static engine::WorkerPool pool(kThreads);
    pool.Post(std::move(task));
}

}  // namespace Tessel
