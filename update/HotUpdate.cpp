#include "update/HotUpdate.h"

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "assets/ResConfigManager.h"
#include "assets/ResourceCacheManager.h"
#include "assets/WWWFileLoad.h"
#include "core/LuaManager.h"
#include "core/TesselDebug.h"
#include "platform/engine/Application.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Routine.h"
#include "platform/engine/SceneObject.h"
#include "platform/net/BackgroundThreads.h"
#include "scripts/LuaScriptLoad.h"
#include "update/UpdateApply.h"
#include "update/UpdateCrypto.h"
#include "update/UpdateKey.h"
#include "update/VersionCheck.h"

namespace Tessel {

TESSEL_REGISTER_COMPONENT(HotUpdate, HotUpdate::kTypeName);

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kSignatureLimit = 4096;
// Room beyond the download for the built package and the records.
constexpr std::uint64_t kSpareBytes = 1 << 20;

std::optional<std::string> NoService() {
    return std::string("the update layer has not started");
}

}  // namespace

// One transfer under way: the worker fills it, the main thread reads it once done.
struct HotUpdate::Job {
    enum class Kind { Check, Download } kind = Kind::Check;
    std::string url;
    std::optional<update::UpdateManifest> manifest;
    std::filesystem::path dir;
    std::uint64_t total = 0;
    update::TransferProgress progress;
    std::atomic<bool> done{false};
    // Written by the worker before done is set, read after.
    std::vector<std::uint8_t> manifestBytes;
    std::vector<std::uint8_t> signatureBytes;
    std::optional<std::string> error;
};

namespace {

// A script callback that raises has its error logged: nothing reaches the frame.
template <class F>
void Deliver(F&& call) {
    try {
        call();
    } catch (const std::exception& error) {
        TesselDebug::LogException(error);
    }
}

}  // namespace

void HotUpdate::PrepareBoot(update::BootGuard::PackagedReader readPackaged) {
    readPackaged_ = std::move(readPackaged);
    guard_ = std::make_unique<update::BootGuard>(engine::Application::persistentDataPath(),
                                                 readPackaged_, LuaScriptLoad::packageKey(),
                                                 update::kPackagedBuildWins);
    bootOk_ = false;
    bootFrames_ = 0;
    try {
        decision_ = guard_->Prepare();
    } catch (const update::UpdateError& error) {
        // The record could not be written: boot what lies there, as the loaders would.
        TesselDebug::LogError(std::string("HotUpdate: ") + error.what());
    }
}

void HotUpdate::MarkBootOk() {
    if (bootOk_ || !guard_)
        return;
    bootOk_ = true;
    try {
        guard_->MarkBootOk();
    } catch (const update::UpdateError& error) {
        TesselDebug::LogError(std::string("HotUpdate: ") + error.what());
    }
}

std::optional<std::string> HotUpdate::Busy() const {
    if (!guard_)
        return NoService();
    if (job_)
        return std::string("a check or download is under way");
    return std::nullopt;
}

void HotUpdate::StartJob(std::shared_ptr<Job> job) {
    job_ = job;
    net::StartBackgroundThread(
        [job] {
            try {
                if (job->kind == Job::Kind::Check) {
                    job->manifestBytes = update::FetchBytes(
                        job->url, update::UpdateManifest::kMaxBytes, &job->progress.cancel);
                    job->signatureBytes = update::FetchBytes(job->url + ".sig", kSignatureLimit,
                                                             &job->progress.cancel);
                } else {
                    update::FetchFiles(*job->manifest, job->url, job->dir, job->progress);
                }
            } catch (const update::UpdateError& error) {
                job->error = error.what();
            } catch (const std::exception& error) {
                job->error = error.what();
            }
            job->done.store(true, std::memory_order_release);
        },
        [job] { job->progress.cancel = true; });
}

void HotUpdate::Check(const std::string& manifestUrl, CheckCallback callback) {
    if (const auto busy = Busy()) {
        Deliver([&] { callback(std::nullopt, busy); });
        return;
    }
    auto job = std::make_shared<Job>();
    job->url = manifestUrl;
    checked_ = std::move(callback);
    StartJob(std::move(job));
}

void HotUpdate::Download(DoneCallback done, ProgressCallback progress) {
    if (const auto busy = Busy()) {
        Deliver([&] { done(false, busy); });
        return;
    }
    if (!manifest_ || !applicable_) {
        const std::optional<std::string> error(
            manifest_ ? "no update applies to the running version" : "call Check first");
        Deliver([&] { done(false, error); });
        return;
    }
    const update::UpdateStore& store = guard_->store();
    auto job = std::make_shared<Job>();
    job->kind = Job::Kind::Download;
    job->url = manifestUrl_;
    job->manifest = manifest_;
    job->dir = store.stagingFiles();
    job->total = manifest_->TotalBytes();
    try {
        store.Stage(manifestBytes_, signatureBytes_);
        update::CheckFreeSpace(*manifest_, job->dir, kSpareBytes + RunningPackage().size());
    } catch (const update::UpdateError& error) {
        Deliver([&] { done(false, std::string(error.what())); });
        return;
    }
    finished_ = std::move(done);
    progressed_ = std::move(progress);
    lastFraction_ = -1.f;
    StartJob(std::move(job));
}

std::optional<std::vector<std::uint8_t>> HotUpdate::ReadPackagedScript() {
    WWWFileLoad* reader = WWWFileLoad::Instance();
    if (reader == nullptr)
        return std::nullopt;
    const auto request = reader->Load(engine::Application::dataPath() + "/gameres/script");
    if (!request || request->error())
        return std::nullopt;
    return request->data();
}

void HotUpdate::Update() {
    // The watchdog: a host whose GameStart returned, still running kBootFrames later.
    if (guard_ && !bootOk_) {
        const LuaManager* host = LuaManager::Instance();
        if (host && host->loop() && ++bootFrames_ >= kBootFrames)
            MarkBootOk();
    }
    if (!job_)
        return;
    std::shared_ptr<Job> job = job_;
    if (job->kind == Job::Kind::Download && progressed_ && job->total > 0) {
        const float fraction = static_cast<float>(
            static_cast<double>(std::min(job->progress.bytes.load(), job->total)) /
            static_cast<double>(job->total));
        if (fraction != lastFraction_) {
            lastFraction_ = fraction;
            ProgressCallback progressed = progressed_;
            Deliver([&] { progressed(fraction); });
        }
    }
    if (job_ == job && job->done.load(std::memory_order_acquire))
        Finish(std::move(job));
}

void HotUpdate::Finish(std::shared_ptr<Job> job) {
    // The callbacks may start the next job: they are taken out first.
    job_.reset();
    CheckCallback checked = std::move(checked_);
    DoneCallback finished = std::move(finished_);
    progressed_ = {};
    if (job->kind == Job::Kind::Download) {
        Deliver([&] { finished(!job->error, job->error); });
        return;
    }
    if (job->error) {
        Deliver([&] { checked(std::nullopt, job->error); });
        return;
    }
    try {
        update::UpdateManifest manifest = update::UpdateManifest::Verify(
            job->manifestBytes, job->signatureBytes, update::BuildPublicKey());
        const update::UpdateState state = guard_->store().LoadState();
        manifest_ = manifest;
        manifestUrl_ = job->url;
        manifestBytes_ = std::move(job->manifestBytes);
        signatureBytes_ = std::move(job->signatureBytes);
        applicable_ = manifest.baseVersion == version() && !state.IsBad(manifest.version);
        if (!applicable_) {
            const std::optional<HotUpdateInfo> none;
            const std::optional<std::string> noError;
            Deliver([&] { checked(none, noError); });
            return;
        }
        const HotUpdateInfo info{manifest.version, manifest.baseVersion,
                                 static_cast<double>(manifest.TotalBytes()),
                                 static_cast<int>(manifest.files.size())};
        Deliver([&] { checked(info, std::nullopt); });
    } catch (const update::UpdateError& error) {
        manifest_.reset();
        Deliver([&] { checked(std::nullopt, std::string(error.what())); });
    }
}

std::vector<std::uint8_t> HotUpdate::RunningPackage() const {
    if (decision_.persistent)
        return update::ReadWhole(guard_->store().liveScript())
            .value_or(std::vector<std::uint8_t>{});
    auto packaged = readPackaged_ ? readPackaged_() : std::nullopt;
    return packaged.value_or(std::vector<std::uint8_t>{});
}

HotUpdate::Result HotUpdate::Apply() {
    if (const auto busy = Busy())
        return {false, busy};
    try {
        const update::UpdateStore& store = guard_->store();
        update::ApplyInputs inputs{version(), RunningPackage(), decision_.persistent,
                                   LuaScriptLoad::packageKey(), update::BuildPublicKey()};
        const auto staged = update::ReadWhole(store.staging() / update::UpdateManifest::kFileName);
        if (staged) {
            const int next = update::UpdateManifest::Parse(*staged).version;
            if (store.LoadState().IsBad(next))
                throw update::UpdateError("version " + std::to_string(next) +
                                          " failed to boot here before");
        }
        const int applied = update::ApplyStaged(store, inputs);
        TesselDebug::Log("HotUpdate: version " + std::to_string(applied) +
                         " applied; it boots at the next launch");
        return {true, std::nullopt};
    } catch (const std::exception& error) {
        return {false, std::string(error.what())};
    }
}

HotUpdate::Result HotUpdate::Restart() {
    if (!guard_)
        return {false, NoService()};
    if (job_)
        return {false, std::string("a check or download is under way")};
    if (restarting_)
        return {false, std::string("a restart is under way")};
    restarting_ = true;
    // At the end of the frame no script runs on the state, so the host can close there.
    StartRoutine([](HotUpdate* self) -> engine::Routine {
        co_await engine::WaitForEndOfFrame{};
        self->restarting_ = false;
        LuaManager* host = LuaManager::Instance();
        if (host)
            host->Close();
        ResourceCacheManager::Instance().Clear();
        engine::Engine::Get().LoadEmptyScene();
        self->PrepareBoot(self->readPackaged_);
        ResConfigManager::Instance().LoadConfig();
        LuaScriptLoad::Create()->LoadScript();
        if (host)
            host->Relaunch();
    }(this));
    return {true, std::nullopt};
}

std::optional<std::string> HotUpdate::PersistentPath(const std::string& path) const {
    if (!update::IsContainedPath(path))
        return std::nullopt;
    // A symbolic link inside must not lead out either.
    std::error_code error;
    const fs::path root = fs::weakly_canonical(engine::Application::persistentDataPath(), error);
    const fs::path full = fs::weakly_canonical(root / path, error);
    const auto [end, unused] = std::mismatch(root.begin(), root.end(), full.begin(), full.end());
    if (error || end != root.end())
        return std::nullopt;
    return full.string();
}

void HotUpdate::OnDestroy() {
    if (job_)
        job_->progress.cancel = true;
    job_.reset();
    checked_ = {};
    finished_ = {};
    progressed_ = {};
    SingletonComponent<HotUpdate>::OnDestroy();
}

}  // namespace Tessel
