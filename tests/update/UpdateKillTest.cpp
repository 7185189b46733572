// SIGKILL at random moments of a launch, a download, an apply and the next launch, with
// every sync slowed: each following launch must boot one whole version (the old or the
// new one), never a mix and never a failure. And a full disk during the download.

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "tests/support/HttpTestServer.h"
#include "tests/update/UpdateFixture.h"
#include "update/BootGuard.h"
#include "update/UpdateApply.h"
#include "update/UpdateDownload.h"
#include "update/VersionCheck.h"

extern char** environ;

namespace Tessel::update {
namespace {

using testing::ReadBytes;
using testing::ReadText;
using testing::TempDir;

// Enough kills to land in every step many times, within seconds.
constexpr int kKills = 200;

// Serves every file of dir, ranges included.
void ServeFolder(testing::HttpTestServer& server, const fs::path& dir) {
    server.server().Get(R"(/u/(.+))", [dir](const httplib::Request& req, httplib::Response& res) {
        const std::string path = req.matches[1];
        if (!IsContainedPath(path) || !fs::is_regular_file(dir / path)) {
            res.status = 404;
            return;
        }
        res.set_content(ReadText(dir / path), "application/octet-stream");
    });
}

BootGuard GuardFor(const fs::path& persistent, const fs::path& packaged) {
    return BootGuard(
        persistent.string(),
        [packaged]() -> std::optional<std::vector<std::uint8_t>> {
            return ReadBytes(packaged / "gameres/script");
        },
        LuaScript::LUA_KEY(), true);
}

// The launch after a kill: "" when it boots one whole version (set in `version`), else
// what is wrong.
std::string BootWhole(const fs::path& persistent, const fs::path& packaged, int& version) {
    BootGuard guard = GuardFor(persistent, packaged);
    const BootDecision boot = guard.Prepare();
    version = boot.version;
    const UpdateStore& store = guard.store();
    const fs::path root = boot.persistent ? store.live() : packaged / "gameres";
    try {
        const int script =
            CheckPackage(ReadBytes(root / "script"), LuaScript::LUA_KEY()).scriptVersion();
        const fs::path configPath =
            fs::exists(store.liveConfig()) ? store.liveConfig() : packaged / "gameres/resconfig.jz";
        const ResVersion config = CheckConfig(ReadBytes(configPath));
        const ResInfo& panel = config.bundles.at("ui/panel");
        const fs::path bundle =
            (panel.isPackage ? packaged / "gameres" : store.live()) / panel.abName;
        const std::string expected = "panel " + std::to_string(script);
        if (script != boot.version || config.version != script ||
            ReadText(bundle).substr(0, expected.size()) != expected)
            return "mixed: script " + std::to_string(script) + ", configuration " +
                   std::to_string(config.version) + ", bundle " + ReadText(bundle).substr(0, 8);
    } catch (const std::exception& error) {
        return std::string("failed: ") + error.what();
    }
    guard.MarkBootOk();
    return "";
}

pid_t Spawn(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    return pid;
}

TEST(UpdateKill, EveryKillLeavesOneWholeVersionToBoot) {
    TempDir scratch;
    const fs::path v1 = scratch.path() / "v1", v2 = scratch.path() / "v2",
                   out = scratch.path() / "out";
    testing::WriteGame(v1, 1);
    testing::WriteGame(v2, 2);
    // A bundle large enough that the download takes a while.
    testing::WriteText(v2 / "gameres/ui/panel.ab", "panel 2" + std::string(400000, '.'));
    ASSERT_EQ(testing::MakeUpdate(scratch.path(), v1, v2, out, true).exitCode, 0);
    testing::HttpTestServer server;
    ServeFolder(server, out);
    server.Start();
    const fs::path persistent = scratch.path() / "data";
    const std::vector<std::string> child = {TESSEL_UPDATE_KILL_CHILD, persistent.string(),
                                            v1.string(), server.Url("/u/manifest.json")};

    // One uncut run tells how long the whole sequence takes.
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    waitpid(Spawn(child), &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    int version = 0;
    EXPECT_EQ(BootWhole(persistent, v1, version), "");
    EXPECT_EQ(version, 2);

    std::mt19937 random(12345);
    std::uniform_int_distribution<long> when(0, span.count() * 11 / 10);
    int mixed = 0, failed = 0, booted[3] = {0, 0, 0};
    std::string firstProblem;
    fs::remove_all(persistent);
    for (int kill = 0; kill < kKills; ++kill) {
        const pid_t pid = Spawn(child);
        std::this_thread::sleep_for(std::chrono::microseconds(when(random)));
        ::kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        const std::string problem = BootWhole(persistent, v1, version);
        if (!problem.empty() && firstProblem.empty())
            firstProblem = problem;
        mixed += problem.starts_with("mixed");
        failed += problem.starts_with("failed");
        if (version == 1 || version == 2)
            ++booted[version];
        // Start the next round from version 1 once the update came in, or once the
        // watchdog rejected it (a kill cut its first boot short).
        if (version == 2 || UpdateStore(persistent.string()).LoadState().IsBad(2))
            fs::remove_all(persistent);
    }
    // After all the kills, an uncut run still brings the update in, unless the last kill
    // cut its first boot short: then the watchdog rejected it, as it must.
    waitpid(Spawn(child), &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(BootWhole(persistent, v1, version), "");
    if (version != 2) {
        EXPECT_TRUE(UpdateStore(persistent.string()).LoadState().IsBad(2))
            << "the update was lost without being rejected";
    }

    EXPECT_EQ(mixed, 0) << firstProblem;
    EXPECT_EQ(failed, 0) << firstProblem;
    EXPECT_EQ(booted[1] + booted[2], kKills);
    // The kills landed on both sides of the switch.
    EXPECT_GT(booted[1], 0);
    EXPECT_GT(booted[2], 0);
}

// A small file system of its own; skipped where this process may not mount one.
class SmallDisk {
  public:
    explicit SmallDisk(const fs::path& at, const char* size) : at_(at) {
        fs::create_directories(at);
        const std::string options = std::string("size=") + size;
        mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallDisk() {
        if (mounted_)
            ::umount2(at_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }

  private:
    fs::path at_;
    bool mounted_ = false;
};

TEST(UpdateKill, AFullDiskStopsTheDownloadAndTheOldVersionStillBoots) {
    TempDir scratch;
    SmallDisk disk(scratch.path() / "disk", "1m");
    if (!disk.mounted())
        GTEST_SKIP()
            << "cannot mount a small tmpfs here (needs CAP_SYS_ADMIN); full disk not tested";
    const fs::path v1 = scratch.path() / "v1", v2 = scratch.path() / "v2",
                   out = scratch.path() / "out";
    testing::WriteGame(v1, 1);
    testing::WriteGame(v2, 2);
    testing::WriteText(v2 / "gameres/ui/panel.ab", "panel 2" + std::string(2 << 20, '.'));
    ASSERT_EQ(testing::MakeUpdate(scratch.path(), v1, v2, out, false).exitCode, 0);
    testing::HttpTestServer server;
    ServeFolder(server, out);
    server.Start();
    const fs::path persistent = scratch.path() / "disk" / "data";
    BootGuard launch = GuardFor(persistent, v1);
    ASSERT_EQ(launch.Prepare().version, 1);
    launch.MarkBootOk();

    const auto json = ReadBytes(out / UpdateManifest::kFileName);
    const auto manifest = UpdateManifest::Parse(json);
    const UpdateStore& store = launch.store();
    store.Stage(json, ReadBytes(out / UpdateManifest::kSignatureName));
    try {
        CheckFreeSpace(manifest, store.stagingFiles(), 0);
        ADD_FAILURE() << "the space check passed";
    } catch (const UpdateError& error) {
        EXPECT_NE(std::string(error.what()).find("not enough free space"), std::string::npos)
            << error.what();
    }
    // Past the check (the disk filled meanwhile), the write itself fails cleanly.
    TransferProgress progress;
    try {
        FetchFiles(manifest, server.Url("/u/manifest.json"), store.stagingFiles(), progress);
        ADD_FAILURE() << "the download fitted";
    } catch (const UpdateError& error) {
        EXPECT_NE(std::string(error.what()).find("the disk is full"), std::string::npos)
            << error.what();
    }
    int version = 0;
    EXPECT_EQ(BootWhole(persistent, v1, version), "");
    EXPECT_EQ(version, 1);
}

}  // namespace
}  // namespace Tessel::update
