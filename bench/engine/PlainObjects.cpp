#include "bench/engine/PlainObjects.h"

namespace plain {
namespace {

class Ticker : public Base {
  public:
    void Update() override { ++count_; }

  private:
    int count_ = 0;
};

}  // namespace

std::unique_ptr<Base> MakeTicker() {
    return std::make_unique<Ticker>();
}

}  // namespace plain
