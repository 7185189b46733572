#pragma once
// The baseline: a plain class hierarchy with one virtual update. Defined in its own
// file so the benchmark cannot see the override and skip the virtual call.

#include <memory>

namespace plain {

class Base {
  public:
    virtual ~Base() = default;
    virtual void Update() = 0;
};

std::unique_ptr<Base> MakeTicker();

}  // namespace plain
