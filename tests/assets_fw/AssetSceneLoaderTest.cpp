#include "assets/AssetSceneLoader.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/assets/AssetBundle.h"
#include "platform/assets/SceneAsset.h"
#include "platform/assets/SceneManager.h"
#include "platform/assets/ThreadPriority.h"
#include "tests/assets_fw/AssetFixture.h"

namespace Tessel::testing {
namespace {

// Scene bundle paths are relative, so each test runs in a working directory of its own.
class AssetSceneLoaderTest : public AssetTest {
  protected:
    void SetUp() override {
        AssetTest::SetUp();
        previousDirectory_ = fs::current_path();
        const fs::path directory = TestBaseDir() / ("cwd-" + prefix_);
        fs::create_directories(directory);
        fs::current_path(directory);
        Loader();
        loader_.AddOnBeginLoadScene([this] { events_.push_back("begin"); });
        engine::BackgroundLoading::SetPriority(engine::ThreadPriority::BelowNormal);
    }
    void TearDown() override {
        // A scene load whose routine was stopped still completes in the engine; it must not
        // replace the scene of a later test (or of a repeated run).
        engine::SceneManager::Reset();
        engine::BackgroundLoading::SetPriority(engine::ThreadPriority::Normal);
        fs::current_path(previousDirectory_);
        AssetTest::TearDown();
    }

    // A scene bundle for `bundleScene` holding the scene `sceneInside` with one root object.
    std::string WriteSceneBundle(const std::string& bundleScene, const std::string& sceneInside) {
        engine::BundleWriter writer;
        writer.Add(sceneInside, "SceneAsset",
                   R"({"objects":[{"name":")" + sceneInside + R"(Root"}]})");
        const std::string path = AssetSceneLoader::GetBundleName(bundleScene);
        fs::create_directories(fs::path(path).parent_path());
        EXPECT_EQ(writer.WriteToFile(path), "");
        return path;
    }
    void Load(const std::string& scene) {
        loader_.LoadLevelAsync(
            scene, false, [this] { events_.push_back("finish"); },
            [this](float progress) { progress_.push_back(progress); },
            [this](const std::string& name) { events_.push_back("error " + name); });
    }
    bool Ended() const {
        return std::any_of(events_.begin(), events_.end(), [](const std::string& e) {
            return e == "finish" || e.starts_with("error");
        });
    }
    static bool BundleLoaded(const std::string& path) {
        for (engine::AssetBundle* bundle : engine::AssetBundle::GetAllLoadedAssetBundles())
            if (bundle->path() == path)
                return true;
        return false;
    }

    AssetSceneLoader loader_;
    std::vector<std::string> events_;
    std::vector<float> progress_;
    fs::path previousDirectory_;
};

TEST_F(AssetSceneLoaderTest, LoadsTheSceneFromItsBundleAndDropsTheContainer) {
    const std::string scene = prefix_ + "_level";
    const std::string path = WriteSceneBundle(scene, scene);
    LogCapture log;
    Load(scene);
    ASSERT_EQ(events_, std::vector<std::string>{"begin"});
    EXPECT_EQ(engine::BackgroundLoading::priority(), engine::ThreadPriority::High);
    FramesUntil([&] { return Ended(); });

    EXPECT_EQ(events_, (std::vector<std::string>{"begin", "finish"}));
    EXPECT_TRUE(Logged(log, "Load Scene:" + scene + " Finish"));
    ASSERT_NE(engine::SceneManager::GetActiveScene(), nullptr);
    EXPECT_EQ(engine::SceneManager::GetActiveScene()->name(), scene);
    EXPECT_NE(engine::SceneObject::Find(scene + "Root"), nullptr);
    LoadFrame();  // the routine gives the bundle back after the scene routine ended
    EXPECT_FALSE(BundleLoaded(path));
    for (engine::Asset* asset : engine::AssetStore::Assets())
        EXPECT_FALSE(engine::AssetCast<engine::SceneAsset>(asset) && asset->name() == scene)
            << "the scene asset is kept";
    EXPECT_NE(engine::SceneObject::Find(scene + "Root"), nullptr);
    EXPECT_EQ(engine::BackgroundLoading::priority(), engine::ThreadPriority::BelowNormal);

    ASSERT_FALSE(progress_.empty());
    EXPECT_TRUE(std::is_sorted(progress_.begin(), progress_.end()));
    EXPECT_GE(progress_.front(), 0.f);
    EXPECT_LT(progress_.back(), 1.f);
    EXPECT_TRUE(std::any_of(progress_.begin(), progress_.end(), [](float p) { return p >= 0.5f; }));
}

// A missing bundle, or a bundle without the scene, ends in the error callback with the
// scene name, and the loading priority is back to what it was.
TEST_F(AssetSceneLoaderTest, FailuresReachTheErrorCallback) {
    const std::string missing = prefix_ + "_missing";
    const std::string wrong = prefix_ + "_wrong";
    WriteSceneBundle(wrong, prefix_ + "_other");
    const struct {
        std::string scene;
        std::string logged;
    } cases[] = {
        {missing, "Load <" + AssetSceneLoader::GetBundleName(missing) + "> AssetBundle is null"},
        {wrong, "Load Scene:" + wrong + " failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scene);
        events_.clear();
        progress_.clear();
        LogCapture log;
        Load(c.scene);
        FramesUntil([&] { return Ended(); });
        EXPECT_EQ(events_, (std::vector<std::string>{"begin", "error " + c.scene}));
        EXPECT_TRUE(Logged(log, c.logged));
        LoadFrame();
        EXPECT_EQ(engine::BackgroundLoading::priority(), engine::ThreadPriority::BelowNormal);
        if (c.scene == missing) {
            for (float p : progress_)
                EXPECT_LE(p, 0.5f);
        }
    }
}

// A load stopped early (its RESLoad object destroyed) in either phase restores the
// loading priority and leaves the scene bundle's file free to load again.
TEST_F(AssetSceneLoaderTest, ALoadStoppedEarlyGivesBackPriorityAndFile) {
    const std::string scene = prefix_ + "_level";
    const std::string path = WriteSceneBundle(scene, scene);
    for (bool inScenePhase : {false, true}) {
        SCOPED_TRACE(inScenePhase ? "stopped while the scene loads" : "stopped in the bundle load");
        progress_.clear();
        Load(scene);
        if (inScenePhase)
            FramesUntil([&] { return !progress_.empty() && progress_.back() >= 0.5f; });
        engine::Engine::DestroyImmediate(&Loader().sceneObject());
        EXPECT_EQ(engine::BackgroundLoading::priority(), engine::ThreadPriority::BelowNormal);
        EXPECT_FALSE(BundleLoaded(path));
        LoadFrame();
        engine::AssetBundle* again = engine::AssetBundle::LoadFromFile(path);
        ASSERT_NE(again, nullptr);
        again->Unload(true);
        Loader();
    }
}

TEST_F(AssetSceneLoaderTest, RemovedBeginHandlerIsNotTold) {
    int told = 0;
    AssetSceneLoader::BeginHandler handler = [&told] { ++told; };
    loader_.AddOnBeginLoadScene(handler);
    loader_.RemoveOnBeginLoadScene(handler);
    Load(prefix_ + "_none");
    EXPECT_EQ(told, 0);
    EXPECT_EQ(events_.front(), "begin");
    FramesUntil([&] { return Ended(); });
}

}  // namespace
}  // namespace Tessel::testing
