// Asynchronous loading of 200 bundle files through RESLoad (40 shared bundles, 160
// bundles that each depend on two of them) with MAX_LOAD 3 and 8, against reading the
// same files' bytes in a plain loop. The frames counter is the number of engine frames
// the load took. Also: RESLoad.Load of a cached name against a plain map lookup, and
// AssetInfo Retain + Release against a plain counter.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "assets/AssetInfo.h"
#include "assets/RESLoad.h"
#include "assets/ResConfigManager.h"
#include "assets/ResourceCacheManager.h"
#include "bytes/ZipLibUtils.h"
#include "platform/assets/BundleWriter.h"
#include "platform/assets/LoadWorker.h"
#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"

namespace {

namespace fs = std::filesystem;

constexpr int kShared = 40;
constexpr int kDependents = 160;
constexpr int kPayloadBytes = 16 * 1024;

struct BundleSet {
    fs::path root;
    std::vector<std::string> dependents;  // lookup names
    std::vector<std::string> files;       // every bundle file
};

std::string SharedName(int i) {
    return "shared" + std::to_string(i);
}

// Writes the bundles and the configuration once, sets the data paths and loads it.
const BundleSet& Bundles() {
    static const BundleSet set = [] {
        BundleSet made;
        // Never destroyed, so the exit handler can still read it.
        static const fs::path* const dir = new fs::path(
            fs::temp_directory_path() / ("tessel-assets-bench-" + std::to_string(getpid())));
        const fs::path& base = *dir;
        fs::remove_all(base);
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(*dir, ignored);
        });
        made.root = base / "persistent" / "gameres";
        fs::create_directories(made.root);
        engine::Application::SetDataPaths((base / "packaged").string(),
                                          (base / "persistent").string());

        const std::string payload(kPayloadBytes, 'x');
        nlohmann::json bundles = nlohmann::json::object();
        auto write = [&](const std::string& name, nlohmann::json dependencies) {
            engine::BundleWriter writer;
            writer.Add(name, "TextAsset", std::string_view(payload));
            writer.WriteToFile((made.root / (name + ".ab")).string());
            made.files.push_back((made.root / (name + ".ab")).string());
            bundles[name] = {{"abName", name + ".ab"}, {"dependencies", std::move(dependencies)}};
        };
        for (int i = 0; i < kShared; ++i)
            write(SharedName(i), nlohmann::json::array());
        for (int i = 0; i < kDependents; ++i) {
            std::string name = "bundle" + std::to_string(i);
            write(name, {SharedName(i % kShared), SharedName((i * 7 + 3) % kShared)});
            made.dependents.push_back(name);
        }
        const std::string text = nlohmann::json{{"version", 1}, {"bundles", bundles}}.dump();
        auto gz = Tessel::ZipLibUtils::Compress(reinterpret_cast<const uint8_t*>(text.data()),
                                                text.size());
        std::ofstream(made.root / "resconfig.jz", std::ios::binary)
            .write(reinterpret_cast<const char*>(gz->data()),
                   static_cast<std::streamsize>(gz->size()));
        engine::Log::SetStderrEnabled(false);
        Tessel::ResConfigManager::Instance().LoadConfig();
        return made;
    }();
    return set;
}

Tessel::RESLoad& Loader() {
    if (!Tessel::RESLoad::Instance())
        engine::SceneObject::Create("Launcher")->AddComponent<Tessel::RESLoad>();
    return *Tessel::RESLoad::Instance();
}

void BM_PlainFileReads(benchmark::State& state) {
    const BundleSet& set = Bundles();
    for (auto _ : state) {
        size_t total = 0;
        for (const std::string& file : set.files) {
            std::ifstream in(file, std::ios::binary);
            std::vector<char> bytes(fs::file_size(file));
            in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            total += static_cast<size_t>(in.gcount());
        }
        benchmark::DoNotOptimize(total);
    }
    state.counters["bundles"] = static_cast<double>(set.files.size());
}
BENCHMARK(BM_PlainFileReads)->Unit(benchmark::kMillisecond)->UseRealTime();

// Asks for all 160 dependents at once and runs frames until every one was delivered;
// with `drainEachFrame` the loader thread finishes its work before each frame, so the
// frame count shows what the loading routines need rather than how fast the disk is.
// Returns the frames used. The cache is swept clean afterwards.
int LoadAllAsync(Tessel::RESLoad& loader, bool drainEachFrame) {
    int delivered = 0;
    auto finish = Tessel::AssetLoadHandler::OnLoadFinish(
        [&delivered](std::shared_ptr<Tessel::AssetInfo>) { ++delivered; });
    for (const std::string& name : Bundles().dependents)
        loader.AsyncLoad(name, finish, {});
    int frames = 0;
    while (delivered < kDependents) {
        if (drainEachFrame)
            engine::LoadWorker::Drain();
        engine::Engine::Get().Tick(0.016f);
        ++frames;
    }
    return frames;
}

bool SweepClean() {
    Tessel::ResourceCacheManager::Instance().Check();
    return Tessel::ResourceCacheManager::Instance().assetList().empty();
}

// Timed with frames run back to back while the loader thread reads. Counters: frames
// (spinning, as timed) and frames_drained (the routines' own need, untimed pass).
void BM_RESLoadAsync(benchmark::State& state) {
    const BundleSet& set = Bundles();
    Tessel::RESLoad::MAX_LOAD = static_cast<int>(state.range(0));
    Tessel::RESLoad& loader = Loader();
    const int drainedFrames = LoadAllAsync(loader, true);
    for (const auto& entry : Tessel::ResourceCacheManager::Instance().assetList())
        if (entry->assetBundle() == nullptr)
            state.SkipWithError("a bundle was loaded without its file");
    if (Tessel::ResourceCacheManager::Instance().assetList().size() != set.files.size())
        state.SkipWithError("not every bundle was cached");
    if (!SweepClean())
        state.SkipWithError("the cache was not swept clean");
    double frames = 0;
    for (auto _ : state) {
        frames += LoadAllAsync(loader, false);
        state.PauseTiming();
        if (!SweepClean())
            state.SkipWithError("the cache was not swept clean");
        state.ResumeTiming();
    }
    state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
    state.counters["frames_drained"] = drainedFrames;
    state.counters["bundles"] = static_cast<double>(set.files.size());
    Tessel::RESLoad::MAX_LOAD = 3;
}
BENCHMARK(BM_RESLoadAsync)->Arg(3)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainMapLookup(benchmark::State& state) {
    const BundleSet& set = Bundles();
    std::map<std::string, std::shared_ptr<Tessel::AssetInfo>, std::less<>> cache;
    for (const std::string& name : set.dependents)
        cache[name] = std::make_shared<Tessel::AssetInfo>(name, nullptr);
    const std::string& name = set.dependents[kDependents / 2];
    for (auto _ : state) {
        auto found = cache.find(name);
        std::shared_ptr<Tessel::AssetInfo> entry = found == cache.end() ? nullptr : found->second;
        benchmark::DoNotOptimize(entry);
    }
}
BENCHMARK(BM_PlainMapLookup);

void BM_RESLoadCachedLoad(benchmark::State& state) {
    const BundleSet& set = Bundles();
    Tessel::RESLoad& loader = Loader();
    for (const std::string& name : set.dependents)
        loader.Load(name);
    const std::string& name = set.dependents[kDependents / 2];
    for (auto _ : state) {
        std::shared_ptr<Tessel::AssetInfo> entry = loader.Load(name);
        benchmark::DoNotOptimize(entry);
    }
    Tessel::ResourceCacheManager::Instance().Check();
}
BENCHMARK(BM_RESLoadCachedLoad);

void BM_PlainCounter(benchmark::State& state) {
    int count = 0;
    for (auto _ : state) {
        ++count;
        benchmark::DoNotOptimize(count);
        count = count > 0 ? count - 1 : 0;
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_PlainCounter);

void BM_AssetInfoRetainRelease(benchmark::State& state) {
    auto entry = std::make_shared<Tessel::AssetInfo>("counted", nullptr);
    for (auto _ : state) {
        entry->Retain();
        benchmark::DoNotOptimize(entry->GetRetainCount());
        entry->Release();
        benchmark::DoNotOptimize(entry->GetRetainCount());
    }
}
BENCHMARK(BM_AssetInfoRetainRelease);

}  // namespace

BENCHMARK_MAIN();
