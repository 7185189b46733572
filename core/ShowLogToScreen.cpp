#include "core/ShowLogToScreen.h"

#include <utility>

#include "core/TesselDebug.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Text.h"

namespace Tessel {

namespace {
engine::Log::Handler HandlerOf(ShowLogToScreen* self,
                               void (ShowLogToScreen::*method)(const std::string&,
                                                               const std::string&,
                                                               engine::LogSeverity)) {
    return engine::Log::Handler::Member(self, method, "ShowLogToScreen.HandleLog");
}
}  // namespace

void ShowLogToScreen::Awake() {
    tb_ = sceneObject().GetComponent<engine::ui::Text>();
    mainThread_ = std::this_thread::get_id();
    engine::Log::Subscribe(HandlerOf(this, &ShowLogToScreen::HandleLog));
}

void ShowLogToScreen::OnDestroy() {
    engine::Log::Unsubscribe(HandlerOf(this, &ShowLogToScreen::HandleLog));
}

void ShowLogToScreen::HandleLog(const std::string& message, const std::string& stackTrace,
                                engine::LogSeverity severity) {
    if (severity != engine::LogSeverity::Error && severity != engine::LogSeverity::Exception)
        return;
    if (std::this_thread::get_id() == mainThread_) {
        Show(message, stackTrace);
        return;
    }
    std::lock_guard lock(pendingLock_);
    pending_.emplace(message, stackTrace);
}

void ShowLogToScreen::Update() {
    std::optional<std::pair<std::string, std::string>> pending;
    {
        std::lock_guard lock(pendingLock_);
        pending.swap(pending_);
    }
    if (pending)
        Show(std::move(pending->first), std::move(pending->second));
}

void ShowLogToScreen::Show(std::string message, std::string stackTrace) {
    output_ = std::move(message);
    stack_ = std::move(stackTrace);
    TesselDebug::Log("output:>>>>>>>" + output_);
    if (engine::ui::Text* label = tb_.get())
        label->SetText(output_);
}

}  // namespace Tessel
