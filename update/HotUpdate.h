#pragma once
// The script face of the update layer, one service component on the launcher's object:
// it holds the boot decision, checks a signed manifest, downloads the update on a
// background thread, applies it, and restarts the game in the same process. Every
// failure reaches the script as a value; nothing raises into the frame. Main thread only,
// apart from the transfers, which share only their job record with it.

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/SingletonComponent.h"
#include "platform/engine/Callback.h"
#include "update/BootGuard.h"
#include "update/UpdateDownload.h"

namespace Tessel {

// What Check reports of an update that applies to the running version.
struct HotUpdateInfo {
    int version = 0;
    int baseVersion = 0;
    double bytes = 0;
    int files = 0;
};

class HotUpdate : public SingletonComponent<HotUpdate> {
  public:
    static constexpr const char* kTypeName = "Tessel.HotUpdate";
    // Without MarkBootOk, a boot counts as good this many frames after GameStart returned.
    static constexpr int kBootFrames = 120;

    using Result = std::pair<bool, std::optional<std::string>>;
    using CheckCallback =
        engine::Callback<void(std::optional<HotUpdateInfo>, std::optional<std::string>)>;
    using DoneCallback = engine::Callback<void(bool, std::optional<std::string>)>;
    using ProgressCallback = engine::Callback<void(float)>;

    // The packaged script package, read as the loader reads it (WWWFileLoad).
    static std::optional<std::vector<std::uint8_t>> ReadPackagedScript();
    // The launcher, before the loaders run: decides and installs the version to boot.
    void PrepareBoot(update::BootGuard::PackagedReader readPackaged);
    // The launcher, once the boot counts as good (or the script said so).
    void MarkBootOk();

    void Check(const std::string& manifestUrl, CheckCallback callback);
    void Download(DoneCallback done, ProgressCallback progress);
    Result Apply();
    // Closes the host, unloads the scene and the bundle cache, and launches again within
    // the next frame, reading the package and configuration anew.
    Result Restart();

    int version() const { return decision_.version; }
    int packagedVersion() const { return decision_.packagedVersion; }
    bool bootOk() const { return bootOk_; }
    const update::UpdateStore* store() const { return guard_ ? &guard_->store() : nullptr; }

    // A path inside the persistent directory, or nullopt when it would leave it.
    std::optional<std::string> PersistentPath(const std::string& path) const;

    std::string_view TypeName() const override { return kTypeName; }

  protected:
    void Update() override;
    void OnDestroy() override;

  private:
    struct Job;

    std::optional<std::string> Busy() const;
    void StartJob(std::shared_ptr<Job> job);
    void Finish(std::shared_ptr<Job> job);
    std::vector<std::uint8_t> RunningPackage() const;

    update::BootGuard::PackagedReader readPackaged_;
    std::unique_ptr<update::BootGuard> guard_;
    update::BootDecision decision_;
    bool bootOk_ = false;
    int bootFrames_ = 0;
    bool restarting_ = false;
    std::optional<update::UpdateManifest> manifest_;
    // Whether the checked manifest applies to the running version.
    bool applicable_ = false;
    std::string manifestUrl_;
    std::vector<std::uint8_t> manifestBytes_;
    std::vector<std::uint8_t> signatureBytes_;
    std::shared_ptr<Job> job_;
    // The running job's callbacks, main thread only.
    CheckCallback checked_;
    DoneCallback finished_;
    ProgressCallback progressed_;
    float lastFraction_ = -1.f;
};

}  // namespace Tessel
