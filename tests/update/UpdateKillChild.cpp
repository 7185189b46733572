// The process the kill test cuts short at a random moment: a launch, the download of the
// update, its apply, and the next launch, each durable write slowed down so that a kill
// lands inside the writes. Usage: tessel_update_kill_child PERSISTENT PACKAGED MANIFEST_URL

#include <chrono>
#include <iostream>
#include <thread>

#include "platform/engine/AtomicFile.h"
#include "tests/update/UpdateFixture.h"
#include "update/BootGuard.h"
#include "update/UpdateApply.h"
#include "update/UpdateCrypto.h"
#include "update/UpdateDownload.h"

namespace {

using namespace Tessel;
using namespace Tessel::update;

BootGuard GuardFor(const std::string& persistent, const std::string& packaged) {
    return BootGuard(
        persistent,
        [packaged]() -> std::optional<std::vector<std::uint8_t>> {
            return testing::ReadBytes(packaged + "/gameres/script");
        },
        LuaScript::LUA_KEY(), true);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: tessel_update_kill_child PERSISTENT PACKAGED MANIFEST_URL\n";
        return 2;
    }
    const std::string persistent = argv[1], packaged = argv[2], url = argv[3];
    engine::AtomicFile::SetSyncHook(
        +[] { std::this_thread::sleep_for(std::chrono::milliseconds(2)); });
    try {
        BootGuard launch = GuardFor(persistent, packaged);
        const BootDecision boot = launch.Prepare();
        launch.MarkBootOk();
        if (boot.version != 1)
            return 0;
        const UpdateStore& store = launch.store();
        const auto json = FetchBytes(url, UpdateManifest::kMaxBytes);
        const auto signature = FetchBytes(url + ".sig", 4096);
        const UpdateManifest manifest = UpdateManifest::Verify(json, signature, BuildPublicKey());
        store.Stage(json, signature);
        TransferProgress progress;
        FetchFiles(manifest, url, store.stagingFiles(), progress);
        ApplyStaged(store, {boot.version, testing::ReadBytes(packaged + "/gameres/script"), false,
                            LuaScript::LUA_KEY(), BuildPublicKey()});
        BootGuard next = GuardFor(persistent, packaged);
        next.Prepare();
        next.MarkBootOk();
    } catch (const std::exception& error) {
        std::cerr << "kill child: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
