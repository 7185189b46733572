#pragma once

namespace Tessel {

// A socket worker: per-frame work on the main thread, and stopping.
class IMsgProcess {
  public:
    virtual ~IMsgProcess() = default;
    virtual void Update() = 0;
    virtual void Close() = 0;
};

}  // namespace Tessel
