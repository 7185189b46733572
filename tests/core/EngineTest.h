#pragma once
// A test fixture that starts and ends every test with an empty engine and fresh time.

#include <gtest/gtest.h>

#include "platform/engine/Engine.h"
#include "platform/engine/Time.h"

namespace Tessel::testing {

class EngineTest : public ::testing::Test {
  protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }

    static void Frame(float unscaledDelta = 0.02f) { engine::Engine::Get().Tick(unscaledDelta); }

  private:
    static void Reset() {
        engine::Engine::Get().Reset();
        engine::Time::SetTimeScale(1.f);
    }
};

}  // namespace Tessel::testing
