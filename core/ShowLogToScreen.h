#pragma once
// Diagnostic component: shows the last error or exception message on the UI text label
// of its own scene object.

#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/engine/Component.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"

namespace engine::ui {
class Text;
}

namespace Tessel {

class ShowLogToScreen : public engine::Component {
  public:
    static constexpr const char* kTypeName = "Tessel.ShowLogToScreen";

    // The last error or exception message shown, and its stack trace (kept, not shown).
    const std::string& output() const { return output_; }
    const std::string& stack() const { return stack_; }

    std::string_view TypeName() const override { return kTypeName; }

  protected:
    void Awake() override;
    // Shows what other threads logged since the last frame.
    void Update() override;
    void OnDestroy() override;

  private:
    void HandleLog(const std::string& message, const std::string& stackTrace,
                   engine::LogSeverity severity);
    void Show(std::string message, std::string stackTrace);

    std::string output_;
    std::string stack_;
    engine::Weak<engine::ui::Text> tb_;

    // The label belongs to the main thread: errors logged elsewhere wait here for Update.
    std::thread::id mainThread_;
    std::mutex pendingLock_;
    std::optional<std::pair<std::string, std::string>> pending_;
};

}  // namespace Tessel
