/*
 * Checks how scenes are loaded over frames, replaced, added and made active. Each test starts with
 * two registered scenes, requests a load and then ticks frames by hand, because a load of a known
 * scene advances only as frames run. Results are observed through the load operation, the
 * manager's list of scenes and lookups of objects by name. One test takes its scene from a bundle
 * instead of the registrations.
 */
#include "platform/assets/SceneManager.h"

#include <gtest/gtest.h>

#include "AssetsFixture.h"
#include "platform/engine/SceneObject.h"

namespace {

using engine::LoadSceneMode;
using engine::SceneManager;

// Builds a flat scene: each name becomes a root node without children or components.
engine::SceneDescription SceneWith(std::initializer_list<const char*> rootNames) {
    engine::SceneDescription scene;
    for (const char* name : rootNames) {
        engine::NodeDescription node;
        node.name = name;
        scene.roots.push_back(node);
    }
    return scene;
}

class SceneManagerTest : public assetstest::AssetsTest {
  protected:
    void SetUp() override {
        // The override replaces the base version, so the fixture's own setup must be called
        // explicitly, here before the scenes are registered.
        AssetsTest::SetUp();
        SceneManager::RegisterScene("Town", SceneWith({"Mayor", "Well"}));
        SceneManager::RegisterScene("Forest", SceneWith({"Wolf"}));
    }

    // Runs frames until the load is done (at most ten).
    int FramesUntilDone(const std::shared_ptr<engine::SceneLoadOperation>& load) {
        // The limit turns a load that never ends into a failed check instead of a hang. A load
        // that is already done gives 0.
        int frames = 0;
        while (!load->isDone() && frames < 10) {
            Tick();
            ++frames;
        }
        return frames;
    }
};

TEST_F(SceneManagerTest, LoadReportsProgressOverTwoFrames) {
    auto load = SceneManager::LoadSceneAsync("Town");
    EXPECT_FALSE(load->isDone());
    EXPECT_FLOAT_EQ(load->progress(), 0.f);
    Tick();
    EXPECT_FALSE(load->isDone());
    EXPECT_FLOAT_EQ(load->progress(), 0.5f);
    // At half progress no object of the scene may be visible yet; they appear in the frame that
    // finishes the load.
    EXPECT_EQ(engine::SceneObject::Find("Mayor"), nullptr);
    Tick();
    ASSERT_TRUE(load->isDone());
    EXPECT_FLOAT_EQ(load->progress(), 1.f);
    ASSERT_NE(load->scene(), nullptr);
    EXPECT_EQ(load->scene()->GetRootObjects().size(), 2u);
    EXPECT_NE(engine::SceneObject::Find("Mayor"), nullptr);
    EXPECT_EQ(SceneManager::GetActiveScene(), load->scene());
}

TEST_F(SceneManagerTest, SingleReplacesScenesAdditiveAddsToThem) {
    FramesUntilDone(SceneManager::LoadSceneAsync("Town"));
    engine::SceneObject* keeper = engine::SceneObject::Create("Keeper");
    // Keeper is marked to survive and Litter is not, so the later single load must tell them
    // apart.
    engine::Engine::DontDestroyOnLoad(keeper);
    engine::SceneObject::Create("Litter");

    FramesUntilDone(SceneManager::LoadSceneAsync("Forest", LoadSceneMode::Additive));
    EXPECT_NE(engine::SceneObject::Find("Mayor"), nullptr);
    EXPECT_NE(engine::SceneObject::Find("Wolf"), nullptr);
    EXPECT_EQ(SceneManager::loadedScenes().size(), 2u);
    EXPECT_EQ(SceneManager::GetActiveScene()->name(), "Town") << "additive keeps the active scene";
    EXPECT_TRUE(SceneManager::SetActiveScene("Forest"));
    // A failed switch must leave the active scene alone, which the next check confirms.
    EXPECT_FALSE(SceneManager::SetActiveScene("Nowhere"));
    EXPECT_EQ(SceneManager::GetActiveScene()->name(), "Forest");

    // The pointer is taken before the load and read after it, so the Scene object must stay valid
    // once its scene is unloaded.
    engine::Scene* town = SceneManager::GetSceneByName("Town");
    // Forest is already loaded at this point. The single load must still end with exactly one
    // scene, not with the old and new copies together.
    FramesUntilDone(SceneManager::LoadSceneAsync("Forest", LoadSceneMode::Single));
    EXPECT_EQ(engine::SceneObject::Find("Mayor"), nullptr);
    EXPECT_EQ(engine::SceneObject::Find("Litter"), nullptr);
    EXPECT_NE(engine::SceneObject::Find("Keeper"), nullptr) << "survives scene loads";
    EXPECT_NE(engine::SceneObject::Find("Wolf"), nullptr);
    EXPECT_EQ(SceneManager::loadedScenes().size(), 1u);
    EXPECT_FALSE(town->isLoaded());
    EXPECT_EQ(SceneManager::GetActiveScene()->name(), "Forest");
}

TEST_F(SceneManagerTest, LoadsSceneAssetsOfLoadedBundles) {
    engine::BundleWriter writer;
    // The scene is found by its entry name "Cave", which was never registered.
    writer.Add("Cave", "SceneAsset", std::string_view(R"({"objects": [{"name": "Bat"}]})"));
    ASSERT_NE(engine::AssetBundle::LoadFromFile(Write("cave.bundle", writer)), nullptr);
    auto load = SceneManager::LoadSceneAsync("Cave");
    // A scene from a bundle takes the same two frames as a registered one.
    EXPECT_EQ(FramesUntilDone(load), 2);
    EXPECT_NE(engine::SceneObject::Find("Bat"), nullptr);
    EXPECT_EQ(SceneManager::GetActiveScene()->name(), "Cave");
}

TEST_F(SceneManagerTest, UnknownSceneEndsAtOnceWithAnError) {
    auto load = SceneManager::LoadSceneAsync("Atlantis");
    // No frame has run yet, so the failure must be known as soon as the call returns.
    EXPECT_TRUE(load->isDone());
    EXPECT_EQ(load->scene(), nullptr);
    EXPECT_NE(Logged(engine::LogSeverity::Error).find("'Atlantis' is neither registered"),
              std::string::npos);
}

}  // namespace
