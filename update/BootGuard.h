#pragma once
// The launch side of the update layer. Before the loaders run, Prepare makes sure the
// persistent locations hold one whole, readable, bootable version (or nothing, so the
// packaged copies are read) and records which version is booting; MarkBootOk records that
// the boot succeeded. A boot that never got there is rejected at the next start and the
// previous good version (or the packaged one) is put back. Main thread only.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "scripts/LuaScript.h"
#include "update/UpdateStore.h"

namespace Tessel::update {

struct BootDecision {
    // The script version that boots.
    int version = 0;
    // Whether it is read from the persistent locations.
    bool persistent = false;
    // The packaged script package's version (0 when there is none).
    int packagedVersion = 0;
};

class BootGuard {
  public:
    // The packaged script package's bytes (nullopt when there is none).
    using PackagedReader = std::function<std::optional<std::vector<std::uint8_t>>()>;

    BootGuard(const std::string& persistentDir, PackagedReader readPackaged, LuaScript::Bytes key,
              bool packagedBuildWins);

    // Decides and installs the version to boot, logs one warning per rejected version,
    // and records the boot. When the record cannot be written (a full disk), the staged
    // download is dropped to make room and the decision is made again; a second failure
    // throws UpdateError.
    BootDecision Prepare();
    // The boot recorded by Prepare succeeded: the version is good, and what it replaced
    // (older versions, staging, set-aside files) is removed.
    void MarkBootOk();

    const UpdateStore& store() const { return store_; }

  private:
    struct LiveCheck {
        bool present = false;
        int version = 0;
        std::optional<std::string> problem;
    };

    BootDecision PrepareOnce();
    int ReadPackagedVersion() const;
    // The newest good version that is still complete and allowed to boot, or 0.
    int PreviousGood(const UpdateState& state, int exclude) const;
    // Whether every file of the live version lies in gameres/ with its recorded size.
    bool LiveMatches(const UpdateState& state) const;
    // Leaves the state with a complete, verified target installed.
    void SettleTarget(UpdateState& state);
    // Marks the version bad (when it is one of ours), retargets, and notes the warning.
    void Reject(UpdateState& state, int version, const std::string& reason);
    void Note(int version, const std::string& reason);
    LiveCheck CheckLive() const;

    UpdateStore store_;
    PackagedReader readPackaged_;
    LuaScript::Bytes key_;
    bool packagedBuildWins_;
    int packagedVersion_ = 0;
    std::vector<std::string> rejections_;
};

}  // namespace Tessel::update
