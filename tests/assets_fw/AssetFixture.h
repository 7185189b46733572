#pragma once
// Real bundle files and a real gzip resource configuration for the asset tests.
//
// The resource configuration manager reads the data directories once per process, so
// the whole program shares one pair of directories; each test gets its own bundle
// names (prefixed with the test's name) and files, so the process-wide cache and the
// engine's bundle registry never mix tests up.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "assets/RESLoad.h"
#include "assets/ResConfigManager.h"
#include "assets/ResourceCacheManager.h"
#include "bytes/ZipLibUtils.h"
#include "platform/assets/AssetBundle.h"
#include "platform/assets/BundleWriter.h"
#include "platform/assets/LoadWorker.h"
#include "platform/engine/Application.h"
#include "platform/engine/SceneObject.h"
#include "tests/core/EngineTest.h"
#include "tests/support/LogCapture.h"

namespace Tessel::testing {

namespace fs = std::filesystem;

struct DataDirs {
    fs::path packagedRoot;    // packaged data directory + "/gameres"
    fs::path persistentRoot;  // persistent data directory + "/gameres"
};

// The base directory of this process's files; removed when the program ends. (Never
// destroyed, so the exit handler can still read it.)
inline const fs::path& TestBaseDir() {
    static const fs::path* base = [] {
        auto* made = new fs::path(fs::temp_directory_path() /
                                  ("tessel-assetfw-" + std::to_string(getpid())));
        fs::remove_all(*made);
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(TestBaseDir(), ignored);
        });
        return made;
    }();
    return *base;
}

inline const DataDirs& TestDataDirs() {
    static const DataDirs dirs = [] {
        const fs::path& base = TestBaseDir();
        DataDirs made{base / "packaged" / "gameres", base / "persistent" / "gameres"};
        fs::create_directories(made.packagedRoot);
        fs::create_directories(made.persistentRoot);
        engine::Application::SetDataPaths((base / "packaged").string(),
                                          (base / "persistent").string());
        return made;
    }();
    return dirs;
}

inline void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> Gzip(std::string_view text) {
    return *ZipLibUtils::Compress(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

class AssetTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        TestDataDirs();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        prefix_ = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : prefix_)
            if (c == '/')
                c = '_';
        RESLoad::MAX_LOAD = 3;
        fs::remove(PersistentConfigPath());
        fs::remove(PackagedConfigPath());
    }
    void TearDown() override {
        engine::LoadWorker::Drain();
        EngineTest::TearDown();
        // The cache and the bundle registry outlive a test; a repeated run of the program
        // (same names again) must find them empty.
        ResourceCacheManager::Instance().Clear();
        engine::AssetBundle::UnloadAllAssetBundles(true);
    }

    static fs::path PersistentConfigPath() {
        return TestDataDirs().persistentRoot / "resconfig.jz";
    }
    static fs::path PackagedConfigPath() { return TestDataDirs().packagedRoot / "resconfig.jz"; }

    // The lookup name of this test's bundle `base`.
    std::string N(std::string_view base) const { return prefix_ + "." + std::string(base); }

    // Configures bundle `base` (file name "<prefix>/<base>.ab") with dependencies (bases)
    // and writes its file: one text asset named `base` holding the text `base`.
    void AddBundle(std::string_view base, const std::vector<std::string>& dependencies = {},
                   bool isPackage = false, bool writeFile = true) {
        nlohmann::json entry = {{"abName", prefix_ + "/" + std::string(base) + ".ab"},
                                {"hash", "h-" + std::string(base)},
                                {"isPackage", isPackage}};
        nlohmann::json names = nlohmann::json::array();
        for (const std::string& dependency : dependencies)
            names.push_back(N(dependency));
        entry["dependencies"] = names;
        bundles_[N(base)] = entry;
        if (writeFile) {
            engine::BundleWriter writer;
            writer.Add(std::string(base), "TextAsset", std::string_view(base));
            WriteBundle(base, writer, isPackage);
        }
    }
    void WriteBundle(std::string_view base, const engine::BundleWriter& writer,
                     bool isPackage = false) const {
        fs::path root = isPackage ? TestDataDirs().packagedRoot : TestDataDirs().persistentRoot;
        fs::path file = root / prefix_ / (std::string(base) + ".ab");
        fs::create_directories(file.parent_path());
        ASSERT_EQ(writer.WriteToFile(file.string()), "");
    }
    std::string ConfigText() const {
        return nlohmann::json{{"version", 7}, {"bundles", bundles_}}.dump();
    }
    // Writes the configured bundles as the persistent resconfig.jz and loads it.
    void LoadConfig() {
        WriteFile(PersistentConfigPath(), Gzip(ConfigText()));
        ResConfigManager::Instance().LoadConfig();
    }

    // The RESLoad component on a fresh scene object (made on first use in a test).
    RESLoad& Loader() {
        if (!RESLoad::Instance())
            engine::SceneObject::Create("Launcher")->AddComponent<RESLoad>();
        return *RESLoad::Instance();
    }

    // Lets the loader thread finish what it has, then runs one frame.
    static void LoadFrame() {
        engine::LoadWorker::Drain();
        Frame();
    }
    // Runs frames until `done` or the limit; returns the frames used.
    template <class Done>
    static int FramesUntil(Done done, int limit = 200) {
        int frames = 0;
        while (!done() && frames < limit) {
            LoadFrame();
            ++frames;
        }
        return frames;
    }

    static std::shared_ptr<AssetInfo> Cached(const std::string& name) {
        return ResourceCacheManager::Instance().GetAssetByName(name);
    }
    // Position of the entry in the cache's registration order, or -1.
    static int RegistrationIndex(const std::string& name) {
        const auto& list = ResourceCacheManager::Instance().assetList();
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i]->bundleName() == name)
                return static_cast<int>(i);
        return -1;
    }

    static bool Logged(const LogCapture& log, std::string_view message) {
        for (const std::string& line : log.messages())
            if (line == message)
                return true;
        return false;
    }

    std::string prefix_;
    nlohmann::json bundles_ = nlohmann::json::object();
};

}  // namespace Tessel::testing
