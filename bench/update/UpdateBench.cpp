// The update layer's costs, each beside a baseline of the same run:
// - Apply of an update of 2,000 scripts and 20 bundles, against copying the same staged
//   files into a folder (the raw file work);
// - the next launch's reads (the boot decision, the script package, the configuration)
//   right after that Apply and once it is installed, against a launch without an update;
// - a 10 MB download resumed from half against a fresh one, from a loopback server.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bytes/ZipLibUtils.h"
#include "core/JsonHelper.h"
#include "platform/engine/Log.h"
#include "scripts/LuaScript.h"
#include "tests/support/HttpTestServer.h"
#include "update/BootGuard.h"
#include "update/UpdateApply.h"
#include "update/UpdateCrypto.h"
#include "update/UpdateDownload.h"
#include "update/VersionCheck.h"

namespace {

namespace fs = std::filesystem;
using namespace Tessel;
using namespace Tessel::update;

constexpr int kScripts = 2000;
constexpr int kBundles = 20;
constexpr std::size_t kBundleSize = 256 * 1024;
constexpr std::size_t kDownloadSize = 10 * 1024 * 1024;

std::vector<std::uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

void Write(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> Read(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> Package(int version, int scripts) {
    LuaScript package;
    for (int i = 0; i < scripts; ++i) {
        std::string source =
            "-- module " + std::to_string(i) + " of version " + std::to_string(version) + "\n";
        for (int line = 0; line < 40; ++line)
            source += "local v" + std::to_string(line) + " = " +
                      std::to_string(i * 31 + line * version) + "\n";
        package.AddScript("game/module" + std::to_string(i) + ".lua", Bytes(source));
    }
    package.AddScript("GameLaunch.lua", Bytes("function GameStart() end"));
    return package.GetEncryptByte(version);
}

std::vector<std::uint8_t> Config(int version, bool persistent) {
    ResVersion config;
    config.version = version;
    for (int i = 0; i < kBundles; ++i)
        config.bundles["b" + std::to_string(i)] =
            ResInfo{"bundles/b" + std::to_string(i) + ".ab", "", !persistent, {}};
    const std::string json = JsonHelper::ToJson(config);
    return ZipLibUtils::Compress(Bytes(json)).value();
}

// A device with version 1 packaged and version 2 offered (whole package, 20 bundles).
struct Fixture {
    fs::path root =
        fs::temp_directory_path() / ("tessel-update-bench-" + std::to_string(::getpid()));
    fs::path packaged = root / "game";
    fs::path offered = root / "offered";
    std::vector<std::uint8_t> packagedScript;
    UpdateManifest manifest;
    std::vector<std::uint8_t> manifestJson, signature;

    Fixture() {
        fs::remove_all(root);
        packagedScript = Package(1, kScripts);
        Write(packaged / "gameres/script", packagedScript);
        Write(packaged / "gameres/resconfig.jz", Config(1, false));
        manifest.version = 2;
        manifest.baseVersion = 1;
        manifest.scriptKind = ScriptKind::Package;
        const auto add = [&](const std::string& path, const std::vector<std::uint8_t>& bytes) {
            Write(offered / path, bytes);
            manifest.files.push_back({path, bytes.size(), Sha256Hex(bytes)});
        };
        add("script", Package(2, kScripts));
        add("resconfig.jz", Config(2, true));
        for (int i = 0; i < kBundles; ++i)
            add("bundles/b" + std::to_string(i) + ".ab",
                std::vector<std::uint8_t>(kBundleSize, static_cast<std::uint8_t>(i)));
        const std::string json = manifest.ToJson();
        manifestJson = Bytes(json);
        signature = Bytes(ToHex(SigningKey::FromPemFile(TESSEL_UPDATE_DEV_KEY).Sign(manifestJson)));
    }
    ~Fixture() { fs::remove_all(root); }

    BootGuard Guard(const fs::path& persistent) const {
        return BootGuard(
            persistent.string(), [this] { return std::optional(packagedScript); },
            LuaScript::LUA_KEY(), true);
    }
    // A fresh persistent directory with the update downloaded into staging.
    fs::path Staged(int round) const {
        const fs::path persistent = root / ("data" + std::to_string(round));
        fs::remove_all(persistent);
        UpdateStore store(persistent.string());
        store.Stage(manifestJson, signature);
        for (const ManifestFile& file : manifest.files) {
            fs::create_directories((store.stagingFiles() / file.path).parent_path());
            fs::copy_file(offered / file.path, store.stagingFiles() / file.path);
        }
        return persistent;
    }
    void Apply(const fs::path& persistent) const {
        ApplyStaged(UpdateStore(persistent.string()),
                    {1, packagedScript, false, LuaScript::LUA_KEY(), BuildPublicKey()});
    }
    // What a launch reads: the boot decision, then the package and configuration.
    void Launch(const fs::path& persistent) const {
        BootGuard guard = Guard(persistent);
        const BootDecision boot = guard.Prepare();
        const fs::path where = boot.persistent ? persistent / "gameres" : packaged / "gameres";
        LuaScript package;
        package.LoadFrom(Read(where / "script"));
        benchmark::DoNotOptimize(CheckConfig(Read(where / "resconfig.jz")));
        guard.MarkBootOk();
    }
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

void QuietLog() {
    engine::Log::SetStderrEnabled(false);
}

void BM_Apply2000Scripts20Bundles(benchmark::State& state) {
    QuietLog();
    Fixture& f = Shared();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path persistent = f.Staged(round++);
        state.ResumeTiming();
        f.Apply(persistent);
    }
}
BENCHMARK(BM_Apply2000Scripts20Bundles)->Unit(benchmark::kMillisecond)->Iterations(10);

// Baseline: copying the staged files into a folder, nothing verified or built.
void BM_CopyStagedFilesBaseline(benchmark::State& state) {
    QuietLog();
    Fixture& f = Shared();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path persistent = f.Staged(round++);
        const fs::path into = persistent / "copy";
        state.ResumeTiming();
        fs::copy(UpdateStore(persistent.string()).stagingFiles(), into,
                 fs::copy_options::recursive);
    }
}
BENCHMARK(BM_CopyStagedFilesBaseline)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_LaunchRightAfterApply(benchmark::State& state) {
    QuietLog();
    Fixture& f = Shared();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path persistent = f.Staged(round++);
        f.Apply(persistent);
        state.ResumeTiming();
        f.Launch(persistent);
    }
}
BENCHMARK(BM_LaunchRightAfterApply)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_LaunchInstalledUpdate(benchmark::State& state) {
    QuietLog();
    Fixture& f = Shared();
    const fs::path persistent = f.Staged(1000);
    f.Apply(persistent);
    f.Launch(persistent);
    for (auto _ : state)
        f.Launch(persistent);
}
BENCHMARK(BM_LaunchInstalledUpdate)->Unit(benchmark::kMillisecond)->Iterations(10);

// Baseline: a launch without any update (the packaged version).
void BM_LaunchWithoutUpdateBaseline(benchmark::State& state) {
    QuietLog();
    Fixture& f = Shared();
    const fs::path persistent = f.root / "empty";
    for (auto _ : state)
        f.Launch(persistent);
}
BENCHMARK(BM_LaunchWithoutUpdateBaseline)->Unit(benchmark::kMillisecond)->Iterations(10);

struct DownloadServer {
    std::string body = std::string(kDownloadSize, 'd');
    testing::HttpTestServer server;
    UpdateManifest manifest;
    DownloadServer() {
        server.server().Get("/u/big.ab", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(
                body.size(), "application/octet-stream",
                [this](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                    sink.write(body.data() + offset, std::min<std::size_t>(length, 1 << 16));
                    return true;
                });
        });
        server.Start();
        manifest.version = 2;
        manifest.baseVersion = 1;
        manifest.files = {{"big.ab", body.size(), Sha256Hex(Bytes(body))}};
    }
};

void Download(benchmark::State& state, std::size_t present) {
    static DownloadServer server;
    const fs::path dir = Shared().root / "download";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(dir);
        if (present > 0)
            Write(dir / "big.ab.part", Bytes(server.body.substr(0, present)));
        state.ResumeTiming();
        TransferProgress progress;
        FetchFiles(server.manifest, server.server.Url("/u/manifest.json"), dir, progress);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kDownloadSize));
}

void BM_Download10MBResumedFromHalf(benchmark::State& state) {
    Download(state, kDownloadSize / 2);
}
BENCHMARK(BM_Download10MBResumedFromHalf)->Unit(benchmark::kMillisecond)->Iterations(10);

// Baseline: the same file fetched from the start.
void BM_Download10MBFreshBaseline(benchmark::State& state) {
    Download(state, 0);
}
BENCHMARK(BM_Download10MBFreshBaseline)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
