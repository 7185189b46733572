#pragma once
// Serves local paths and file:// addresses: each GET reads the whole file on a worker
// thread. A missing or unreadable file ends the request with an error.

#include <memory>
#include <string>
#include <string_view>

#include "platform/web/WebBackend.h"
#include "platform/web/WorkerPool.h"

namespace engine {

class FileWebBackend final : public WebBackend {
  public:
    FileWebBackend();
    void Start(const std::shared_ptr<WebRequest>& request) override;

    // The file system path of a local path or file:// address (percent escapes decoded).
    static std::string PathOf(std::string_view url);

  private:
    std::shared_ptr<WorkerPool> pool_;
};

}  // namespace engine
