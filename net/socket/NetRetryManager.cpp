#include "net/socket/NetRetryManager.h"

#include <cmath>

#include "bridge/CSTimer.h"
#include "platform/engine/Prefs.h"

namespace Tessel {
namespace {

constexpr float kUpdateInterval = 0.1f;

}  // namespace

NetRetryManager& NetRetryManager::Instance() {
    static NetRetryManager* const instance = new NetRetryManager();
    return *instance;
}

NetRetryManager::NetRetryManager()
    : mOptionFailedTime(engine::Prefs::GetInt(Prefs_NETRETRY_COUNT, 0)),
      mLeftOptionForbiddenTime(engine::Prefs::GetFloat(Prefs_NETRETRY, 0.f)) {
    UpdateCountdown();
}

NetRetryManager::~NetRetryManager() {
    // The countdown's handlers point here.
    if (CSTimer* timer = timer_.get(); timer && timer->IsCdExist(TIMER_NETRETRY))
        timer->CancelCd(TIMER_NETRETRY);
}

float NetRetryManager::ForbiddenSeconds(int failures) {
    if (failures >= 6)
        return 300.f;
    if (failures >= 3)
        return 10.f;
    return 0.f;
}

void NetRetryManager::AddOptionFailedTime() {
    ++mOptionFailedTime;
    StoreCount();
    mLeftOptionForbiddenTime = ForbiddenSeconds(mOptionFailedTime);
    StoreLeftTime();
    UpdateCountdown();
}

std::string NetRetryManager::ErrorTip() const {
    const auto seconds = static_cast<long long>(std::nearbyint(mLeftOptionForbiddenTime));
    return "操作频繁，请等待！（剩余" + std::to_string(seconds) + "S）";
}

void NetRetryManager::Reset() {
    mOptionFailedTime = 0;
    mLeftOptionForbiddenTime = 0.f;
    StoreCount();
    StoreLeftTime();
    UpdateCountdown();
}

void NetRetryManager::StoreCount() {
    if (mOptionFailedTime > 0)
        engine::Prefs::SetInt(Prefs_NETRETRY_COUNT, mOptionFailedTime);
    else if (engine::Prefs::HasKey(Prefs_NETRETRY_COUNT))
        engine::Prefs::DeleteKey(Prefs_NETRETRY_COUNT);
}

void NetRetryManager::StoreLeftTime() {
    if (mLeftOptionForbiddenTime > 0.f)
        engine::Prefs::SetFloat(Prefs_NETRETRY, mLeftOptionForbiddenTime);
    else if (engine::Prefs::HasKey(Prefs_NETRETRY))
        engine::Prefs::DeleteKey(Prefs_NETRETRY);
}

void NetRetryManager::UpdateCountdown() {
    CSTimer* timer = CSTimer::Instance();
    if (timer == nullptr)
        return;
    timer_ = timer;
    if (mLeftOptionForbiddenTime <= 0.f) {
        if (timer->IsCdExist(TIMER_NETRETRY))
            timer->CancelCd(TIMER_NETRETRY);
        return;
    }
    timer->SetupCoolDown(TIMER_NETRETRY, mLeftOptionForbiddenTime,
                         OnCdUpdate(
                             [this](float remainTime) {
                                 mLeftOptionForbiddenTime = remainTime;
                                 StoreLeftTime();
                             },
                             "NetRetryManager.OnUpdate"),
                         OnCdFinish([this] { Reset(); }, "NetRetryManager.OnFinish"),
                         kUpdateInterval, false);
}

}  // namespace Tessel
