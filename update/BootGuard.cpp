#include "update/BootGuard.h"

#include <algorithm>

#include "core/TesselDebug.h"
#include "update/VersionCheck.h"

namespace Tessel::update {
namespace {

std::string Named(int version) {
    return version > 0 ? "version " + std::to_string(version) : "the persistent copy";
}

}  // namespace

BootGuard::BootGuard(const std::string& persistentDir, PackagedReader readPackaged,
                     LuaScript::Bytes key, bool packagedBuildWins)
    : store_(persistentDir),
      readPackaged_(std::move(readPackaged)),
      key_(std::move(key)),
      packagedBuildWins_(packagedBuildWins) {}

int BootGuard::ReadPackagedVersion() const {
    const auto bytes = readPackaged_ ? readPackaged_() : std::nullopt;
    if (!bytes)
        return 0;
    try {
        return CheckPackage(*bytes, key_).scriptVersion();
    } catch (const UpdateError&) {
        return 0;
    }
}

int BootGuard::PreviousGood(const UpdateState& state, int exclude) const {
    int best = 0;
    for (int version : state.good) {
        if (version == exclude || version <= best || state.IsBad(version) ||
            (packagedBuildWins_ && version < packagedVersion_) || !store_.ReadVersion(version))
            continue;
        best = version;
    }
    return best;
}

void BootGuard::Reject(UpdateState& state, int version, const std::string& reason) {
    if (version > 0) {
        state.MarkBad(version);
        if (state.target == version)
            state.target = PreviousGood(state, version);
    }
    Note(version, reason);
}

void BootGuard::Note(int version, const std::string& reason) {
    rejections_.push_back("HotUpdate: rejected " + Named(version) + " (" + reason + ")");
}

bool BootGuard::LiveMatches(const UpdateState& state) const {
    const auto files = store_.ReadVersion(state.live);
    if (!files)
        return false;
    for (const ManifestFile& file : files->files) {
        std::error_code error;
        if (fs::file_size(store_.live() / file.path, error) != file.size || error)
            return false;
    }
    return true;
}

void BootGuard::SettleTarget(UpdateState& state) {
    // Live files that no longer match their version (removed or replaced by hand, or a
    // copy cut short) are placed again.
    if (state.live != 0 && state.live == state.target && !LiveMatches(state))
        state.live = -1;
    for (;;) {
        const int target = state.target;
        if (target == 0 || target == state.live)
            break;
        const auto files = store_.ReadVersion(target);
        if (state.IsBad(target) || !files || !store_.VerifyVersion(*files)) {
            Reject(state, target, "its files are incomplete or damaged");
            continue;
        }
        store_.SaveState(state);
        store_.Install(state, target);
    }
    if (state.target == 0 && state.live != 0) {
        store_.SaveState(state);
        store_.Install(state, 0);
    }
}

BootGuard::LiveCheck BootGuard::CheckLive() const {
    LiveCheck check;
    std::error_code error;
    const bool script = fs::exists(store_.liveScript(), error);
    const bool config = fs::exists(store_.liveConfig(), error);
    check.present = script || config;
    try {
        if (script) {
            const auto bytes = ReadWhole(store_.liveScript());
            if (!bytes)
                throw UpdateError("the script package cannot be read");
            check.version = CheckPackage(*bytes, key_).scriptVersion();
        }
        if (config) {
            const auto bytes = ReadWhole(store_.liveConfig());
            if (!bytes)
                throw UpdateError("the configuration cannot be read");
            CheckPersistentBundles(CheckConfig(*bytes), store_.live());
        }
    } catch (const UpdateError& problem) {
        check.problem = problem.what();
    }
    return check;
}

BootDecision BootGuard::Prepare() {
    try {
        return PrepareOnce();
    } catch (const UpdateError& error) {
        // Most likely a full disk: a staged download can be fetched again, the boot
        // cannot wait for room.
        std::error_code ignored;
        fs::remove_all(store_.staging(), ignored);
        TesselDebug::LogWarning(std::string("HotUpdate: ") + error.what() +
                                "; the staged download is dropped");
        return PrepareOnce();
    }
}

BootDecision BootGuard::PrepareOnce() {
    rejections_.clear();
    packagedVersion_ = ReadPackagedVersion();
    const UpdateState loaded = store_.LoadState();
    UpdateState state = loaded;

    if (state.booting != 0) {
        const int failed = state.booting;
        const std::string reason = "its last boot did not succeed";
        if (state.bootingUnmanaged) {
            // A game's own files: set aside, with no folder to refuse later.
            store_.SetAsideLive(state);
            Note(failed, reason);
        } else {
            Reject(state, failed, reason);
        }
        state.booting = 0;
        state.bootingUnmanaged = false;
    }
    if (packagedBuildWins_ && state.target != 0 && state.target < packagedVersion_) {
        TesselDebug::Log("HotUpdate: version " + std::to_string(state.target) +
                         " is older than the packaged version " + std::to_string(packagedVersion_) +
                         "; set aside");
        state.target = 0;
    }

    LiveCheck live;
    bool repaired = false;
    for (int attempt = 0; attempt < 8; ++attempt) {
        SettleTarget(state);
        live = CheckLive();
        if (!live.problem)
            break;
        const int version = state.live;
        // A damaged live copy of an intact version folder is placed again, once.
        const auto files = version > 0 ? store_.ReadVersion(version) : std::nullopt;
        if (!repaired && files && store_.VerifyVersion(*files)) {
            repaired = true;
            state.live = -1;
            continue;
        }
        store_.SetAsideLive(state);
        Reject(state, version, *live.problem);
    }
    if (live.problem) {
        store_.SetAsideLive(state);
        live = CheckLive();
    }
    if (live.present && state.live == 0 && packagedBuildWins_ && live.version < packagedVersion_) {
        TesselDebug::Log("HotUpdate: the persistent version " + std::to_string(live.version) +
                         " is older than the packaged version " + std::to_string(packagedVersion_) +
                         "; set aside");
        store_.SetAsideLive(state);
        live = CheckLive();
    }

    BootDecision decision;
    decision.packagedVersion = packagedVersion_;
    decision.persistent = live.present && !live.problem;
    decision.version = decision.persistent && live.version != 0 ? live.version : packagedVersion_;
    state.booting = !decision.persistent ? 0
                    : state.live != 0    ? state.live
                                         : std::max(live.version, 1);
    state.bootingUnmanaged = decision.persistent && state.live == 0;
    // A launch that changes nothing (the packaged version, nothing pending) writes nothing.
    if (!(state == loaded))
        store_.SaveState(state);

    const std::string booting = "booting version " + std::to_string(decision.version) +
                                (decision.persistent ? "" : " (packaged)");
    for (const std::string& rejection : rejections_)
        TesselDebug::LogWarning(rejection + "; " + booting);
    TesselDebug::Log("HotUpdate: " + booting);
    return decision;
}

void BootGuard::MarkBootOk() {
    UpdateState state = store_.LoadState();
    if (state.booting == 0)
        return;
    const bool managed = !state.bootingUnmanaged;
    if (managed)
        state.MarkGood(state.booting);
    state.booting = 0;
    state.bootingUnmanaged = false;
    store_.SaveState(state);
    if (managed)
        store_.RemoveLeftovers(state);
}

}  // namespace Tessel::update
