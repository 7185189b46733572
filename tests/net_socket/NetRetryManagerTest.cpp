// The throttle on the frame clock: each Frame(dt) advances real (unscaled) time by dt.

#include "net/socket/NetRetryManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "bridge/CSTimer.h"
#include "platform/engine/Prefs.h"
#include "tests/core/EngineTest.h"

namespace Tessel::testing {
namespace {

using engine::Prefs;

class NetRetryManagerTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        Prefs::DeleteAll();
        manager_ = std::make_unique<NetRetryManager>();
    }
    void TearDown() override {
        manager_.reset();
        Prefs::DeleteAll();
        EngineTest::TearDown();
    }

    static void Seconds(float seconds) {
        for (int i = 0, frames = static_cast<int>(seconds * 10.f + 0.5f); i < frames; ++i)
            Frame(0.1f);
    }
    void Fail(int times) {
        for (int i = 0; i < times; ++i)
            manager_->AddOptionFailedTime();
    }
    static std::string Tip(int seconds) {
        return "操作频繁，请等待！（剩余" + std::to_string(seconds) + "S）";
    }

    std::unique_ptr<NetRetryManager> manager_;
};

TEST_F(NetRetryManagerTest, TwoFailuresAreAllowed) {
    Fail(2);
    EXPECT_TRUE(manager_->CanRetry());
    EXPECT_EQ(Prefs::GetInt(NetRetryManager::Prefs_NETRETRY_COUNT), 2);
    EXPECT_FALSE(Prefs::HasKey(NetRetryManager::Prefs_NETRETRY));
}

TEST_F(NetRetryManagerTest, TheThirdFailureForbidsTenSecondsThenEverythingIsCleared) {
    Fail(3);
    EXPECT_FALSE(manager_->CanRetry());
    EXPECT_EQ(manager_->ErrorTip(), Tip(10));
    Seconds(5.f);
    EXPECT_FALSE(manager_->CanRetry());
    EXPECT_NEAR(Prefs::GetFloat(NetRetryManager::Prefs_NETRETRY), 5.f, 0.25f);
    Seconds(5.5f);
    EXPECT_TRUE(manager_->CanRetry());
    EXPECT_EQ(manager_->OptionFailedTime(), 0);
    EXPECT_FALSE(Prefs::HasKey(NetRetryManager::Prefs_NETRETRY));
    EXPECT_FALSE(Prefs::HasKey(NetRetryManager::Prefs_NETRETRY_COUNT));
}

TEST_F(NetRetryManagerTest, AFailureWhileForbiddenRestartsTheWait) {
    Fail(3);
    Seconds(5.f);
    Fail(1);
    EXPECT_EQ(manager_->LeftOptionForbiddenTime(), 10.f);
    Seconds(9.f);
    EXPECT_FALSE(manager_->CanRetry());
    Seconds(1.5f);
    EXPECT_TRUE(manager_->CanRetry());
}

TEST_F(NetRetryManagerTest, TheSixthFailureForbidsFiveMinutes) {
    Fail(6);
    EXPECT_EQ(manager_->LeftOptionForbiddenTime(), 300.f);
    EXPECT_EQ(manager_->ErrorTip(), Tip(300));
}

TEST_F(NetRetryManagerTest, ARestartResumesTheStoredWait) {
    Fail(6);
    Seconds(100.f);
    manager_.reset();  // the application ends
    manager_ = std::make_unique<NetRetryManager>();
    EXPECT_EQ(manager_->OptionFailedTime(), 6);
    EXPECT_NEAR(manager_->LeftOptionForbiddenTime(), 200.f, 0.25f);
    Seconds(199.f);
    EXPECT_FALSE(manager_->CanRetry());
    Seconds(1.5f);
    EXPECT_TRUE(manager_->CanRetry());
    EXPECT_EQ(manager_->OptionFailedTime(), 0);
}

TEST_F(NetRetryManagerTest, ResetClearsEverything) {
    Fail(4);
    manager_->Reset();
    EXPECT_TRUE(manager_->CanRetry());
    EXPECT_FALSE(Prefs::HasKey(NetRetryManager::Prefs_NETRETRY_COUNT));
    EXPECT_FALSE(Prefs::HasKey(NetRetryManager::Prefs_NETRETRY));
    EXPECT_FALSE(CSTimer::Instance()->GetCdTask(NetRetryManager::TIMER_NETRETRY)->isValid());
}

TEST_F(NetRetryManagerTest, TheTipRoundsHalvesToEven) {
    for (auto [stored, shown] : {std::pair{9.5f, 10}, {8.5f, 8}, {0.4f, 0}, {2.6f, 3}}) {
        manager_.reset();
        Prefs::SetFloat(NetRetryManager::Prefs_NETRETRY, stored);
        manager_ = std::make_unique<NetRetryManager>();
        EXPECT_EQ(manager_->ErrorTip(), Tip(shown)) << stored;
    }
}

}  // namespace
}  // namespace Tessel::testing
