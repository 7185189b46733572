#include "platform/assets/AssetBundle.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>

#include "AssetsFixture.h"
#include "platform/assets/AssetRequests.h"
#include "platform/assets/AudioClip.h"
#include "platform/assets/Prefab.h"
#include "platform/assets/RenderTexture.h"
#include "platform/assets/SceneAsset.h"
#include "platform/assets/Sprite.h"
#include "platform/assets/TextAsset.h"
#include "platform/engine/Routine.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/ui/Image.h"

namespace {

using engine::AssetBundle;
using engine::AssetType;
using engine::LogSeverity;

class AssetBundleTest : public assetstest::AssetsTest {
  protected:
    // One entry of every kind.
    std::string WriteEveryKind(const std::string& fileName = "every.bundle") {
        engine::BundleWriter writer;
        writer.Add("hero", "Texture2D", GradientPng(4, 2));
        writer.Add(
            "hero_sprite", "Sprite",
            std::string_view(R"({"texture": "hero", "rect": [0, 0, 2, 2], "pivot": [0, 0]})"));
        writer.Add("click", "AudioClip", MonoWav(8000, 800));
        writer.Add("notes", "TextAsset", std::string_view("hello"));
        writer.Add("Enemy", "Prefab", std::string_view(R"({"name": "Enemy"})"));
        writer.Add("Level1", "SceneAsset", std::string_view(R"({"objects": []})"));
        return Write(fileName, writer);
    }
};

TEST_F(AssetBundleTest, LoadsEveryKindByNameAndType) {
    AssetBundle* bundle = AssetBundle::LoadFromFile(WriteEveryKind());
    ASSERT_NE(bundle, nullptr) << Logged(LogSeverity::Error);
    EXPECT_TRUE(bundle->Contains("notes"));
    EXPECT_FALSE(bundle->Contains("missing"));
    EXPECT_EQ(bundle->GetAllScenePaths(), std::vector<std::string>{"Level1"});

    auto* texture = bundle->LoadAsset<engine::Texture2D>("hero");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->width(), 4);
    EXPECT_EQ(texture->name(), "hero");
    auto* sprite = bundle->LoadAsset<engine::Sprite>("hero_sprite");
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->texture(), texture);
    EXPECT_EQ(sprite->rect(), (engine::Rect{0, 0, 2, 2}));
    auto* clip = bundle->LoadAsset<engine::AudioClip>("click");
    ASSERT_NE(clip, nullptr);
    EXPECT_FLOAT_EQ(clip->length(), 0.1f);
    EXPECT_EQ(bundle->LoadAsset<engine::TextAsset>("notes")->text(), "hello");
    EXPECT_NE(bundle->LoadAsset<engine::Prefab>("Enemy"), nullptr);
    EXPECT_NE(bundle->LoadAsset<engine::SceneAsset>("Level1"), nullptr);
    EXPECT_EQ(bundle->LoadAsset("hero"), texture) << "the same object on every load";
}

TEST_F(AssetBundleTest, TypeQueriesMatchExactAndBaseTypes) {
    AssetBundle* bundle = AssetBundle::LoadFromFile(WriteEveryKind());
    ASSERT_NE(bundle, nullptr);
    EXPECT_NE(bundle->LoadAsset("hero", engine::Texture2D::StaticType()), nullptr);
    EXPECT_NE(bundle->LoadAsset("hero", engine::Texture::StaticType()), nullptr);
    EXPECT_NE(bundle->LoadAsset("hero", AssetType::Any()), nullptr);
    EXPECT_EQ(bundle->LoadAsset("hero", engine::Sprite::StaticType()), nullptr);
    EXPECT_EQ(bundle->LoadAsset("hero_sprite", engine::Texture::StaticType()), nullptr);

    EXPECT_EQ(bundle->LoadAllAssets().size(), 6u);
    auto textures = bundle->LoadAllAssets(engine::Texture::StaticType());
    ASSERT_EQ(textures.size(), 1u);
    EXPECT_EQ(textures[0]->name(), "hero");
    EXPECT_TRUE(bundle->LoadAllAssets(engine::RenderTexture::StaticType()).empty());
}

TEST_F(AssetBundleTest, SameFileTwiceFailsUntilUnloaded) {
    const std::string path = WriteEveryKind();
    AssetBundle* first = AssetBundle::LoadFromFile(path);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(AssetBundle::LoadFromFile(path), nullptr);
    EXPECT_EQ(AssetBundle::LoadFromFile(directory_.string() + "/./every.bundle"), nullptr)
        << "another spelling of the same file";
    EXPECT_NE(Logged(LogSeverity::Error).find("is already loaded"), std::string::npos);
    auto async = AssetBundle::LoadFromFileAsync(path);
    EXPECT_TRUE(async->isDone());
    EXPECT_EQ(async->assetBundle(), nullptr);

    first->Unload(false);
    EXPECT_FALSE(first->alive());
    EXPECT_NE(AssetBundle::LoadFromFile(path), nullptr);
}

TEST_F(AssetBundleTest, DamagedOrMissingFileGivesNoBundle) {
    const std::string damaged = (directory_ / "damaged.bundle").string();
    std::ofstream(damaged) << "not a bundle at all";
    EXPECT_EQ(AssetBundle::LoadFromFile(damaged), nullptr);
    EXPECT_EQ(AssetBundle::LoadFromFile((directory_ / "missing.bundle").string()), nullptr);
    EXPECT_EQ(AssetBundle::LoadFromFile(directory_.string()), nullptr) << "a directory";
    const std::string errors = Logged(LogSeverity::Error);
    EXPECT_NE(errors.find("bad magic"), std::string::npos) << errors;
    EXPECT_NE(errors.find("cannot open"), std::string::npos) << errors;
    EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
}

TEST_F(AssetBundleTest, DamagedPayloadsAreSkippedWithAnError) {
    engine::BundleWriter writer;
    writer.Add("broken", "Texture2D", std::string_view("not an image"));
    writer.Add("orphan", "Sprite", std::string_view(R"({"texture": "nowhere"})"));
    writer.Add("future", "Hologram", std::string_view("?"));
    writer.Add("fine", "TextAsset", std::string_view("ok"));
    AssetBundle* bundle = AssetBundle::LoadFromFile(Write("mixed.bundle", writer));
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->LoadAsset("broken"), nullptr);
    EXPECT_EQ(bundle->LoadAsset("orphan"), nullptr);
    EXPECT_EQ(bundle->LoadAsset("future"), nullptr);
    EXPECT_TRUE(bundle->Contains("future"));
    auto all = bundle->LoadAllAssets();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->name(), "fine");
    const std::string errors = Logged(LogSeverity::Error);
    EXPECT_NE(errors.find("cannot load 'broken': not a readable PNG or JPEG image"),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find("texture 'nowhere' is not in the bundle"), std::string::npos);
}

// A rebuilt file swaps changed textures, sprites and clips into the same objects; what
// cannot be swapped keeps what it had.
TEST_F(AssetBundleTest, ReloadFileSwapsChangedAssetsInPlace) {
    const auto build = [](const std::vector<std::uint8_t>& texture, int clipFrames,
                          std::string_view note, std::string_view partType, std::string_view part) {
        engine::BundleWriter writer;
        writer.Add("hero", "Texture2D", texture);
        writer.Add("whole", "Sprite", std::string_view(R"({"texture": "hero"})"));
        writer.Add("corner", "Sprite",
                   std::string_view(R"({"texture": "hero", "rect": [0, 0, 1, 1]})"));
        writer.Add("click", "AudioClip", MonoWav(8000, clipFrames));
        writer.Add("notes", "TextAsset", note);
        writer.Add("part", std::string(partType), part);
        return writer;
    };
    const std::string path =
        Write("reload.bundle", build(GradientPng(4, 2), 800, "hello", "Texture2D", "x"));
    AssetBundle* bundle = AssetBundle::LoadFromFile(path);
    ASSERT_NE(bundle, nullptr);
    auto* texture = bundle->LoadAsset<engine::Texture2D>("hero");
    auto* whole = bundle->LoadAsset<engine::Sprite>("whole");
    auto* corner = bundle->LoadAsset<engine::Sprite>("corner");
    auto* clip = bundle->LoadAsset<engine::AudioClip>("click");
    auto* notes = bundle->LoadAsset<engine::TextAsset>("notes");
    ASSERT_TRUE(texture && whole && corner && clip && notes);
    EXPECT_EQ(bundle->LoadAsset("part"), nullptr) << "not an image";

    struct Case {
        const char* what;
        engine::BundleWriter file;
        std::vector<engine::Asset*> swapped;
        int textureWidth;
        int clipFrames;
    };
    Case cases[] = {
        {"nothing changed", build(GradientPng(4, 2), 800, "hello", "Texture2D", "x"), {}, 4, 800},
        {"a wider texture: its whole-texture sprite follows, the corner one is read again",
         build(GradientPng(6, 2), 800, "hello", "Texture2D", "x"),
         {texture, corner, whole},
         6,
         800},
        {"a longer clip; a changed text asset keeps its text",
         build(GradientPng(6, 2), 1600, "changed", "Texture2D", "x"),
         {clip},
         6,
         1600},
        {"a texture that no longer decodes keeps its pixels (logged)",
         build({'n', 'o', 't'}, 1600, "changed", "Texture2D", "x"),
         {},
         6,
         1600},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write("reload.bundle", c.file);
        EXPECT_EQ(bundle->ReloadFile(), c.swapped);
        EXPECT_EQ(bundle->LoadAsset<engine::Texture2D>("hero"), texture);
        EXPECT_EQ(texture->width(), c.textureWidth);
        EXPECT_EQ(whole->rect().width, static_cast<float>(c.textureWidth));
        EXPECT_EQ(corner->rect().width, 1.f);
        EXPECT_EQ(corner->texture(), texture);
        EXPECT_EQ(clip->samples(), c.clipFrames);
        EXPECT_EQ(notes->text(), "hello");
    }
    EXPECT_NE(Logged(LogSeverity::Error).find("cannot reload 'hero'"), std::string::npos);

    // Entries loaded after a reload come from the new file.
    Write("reload.bundle", build(GradientPng(6, 2), 1600, "changed", "TextAsset", "new part"));
    bundle->ReloadFile();
    auto* part = bundle->LoadAsset<engine::TextAsset>("part");
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->text(), "new part");
}

TEST_F(AssetBundleTest, UnloadTrueDestroysLoadedObjectsUnloadFalseKeepsThem) {
    for (bool unloadAll : {true, false}) {
        SCOPED_TRACE(unloadAll ? "Unload(true)" : "Unload(false)");
        AssetBundle* bundle = AssetBundle::LoadFromFile(WriteEveryKind());
        ASSERT_NE(bundle, nullptr);
        engine::Weak<engine::Sprite> sprite = bundle->LoadAsset<engine::Sprite>("hero_sprite");
        engine::Weak<engine::TextAsset> text = bundle->LoadAsset<engine::TextAsset>("notes");
        auto* image = engine::SceneObject::Create("icon")->AddComponent<engine::ui::Image>();
        image->SetSprite(sprite.get());

        bundle->Unload(unloadAll);
        EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
        EXPECT_EQ(static_cast<bool>(sprite), !unloadAll);
        EXPECT_EQ(static_cast<bool>(text), !unloadAll);
        EXPECT_EQ(image->sprite() != nullptr, !unloadAll);
        if (!unloadAll) {
            EXPECT_EQ(text->text(), "hello");
            EXPECT_NE(sprite->texture(), nullptr) << "the texture stays with its sprite";
        }
        engine::AssetStore::CollectDead();
    }
}

TEST_F(AssetBundleTest, DestroyedAssetIsLoadedAfresh) {
    AssetBundle* bundle = AssetBundle::LoadFromFile(WriteEveryKind());
    ASSERT_NE(bundle, nullptr);
    engine::Weak<engine::Asset> first = bundle->LoadAsset("notes");
    first->Destroy();
    EXPECT_FALSE(first);
    auto* again = bundle->LoadAsset<engine::TextAsset>("notes");
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->alive());
}

// Waits for an operation in a routine, as the framework's loaders do.
class Waiter : public engine::Component {
  public:
    std::shared_ptr<engine::AsyncOperation> operation;
    int resumedAtFrame = -1;

    engine::Routine Wait() {
        co_await engine::WaitUntilDone{operation};
        resumedAtFrame = engine::Time::frameCount();
    }
};

TEST_F(AssetBundleTest, AsyncLoadCompletesThroughEngineFrames) {
    auto request = AssetBundle::LoadFromFileAsync(WriteEveryKind());
    auto* waiter = engine::SceneObject::Create("waiter")->AddComponent<Waiter>();
    waiter->operation = request;
    waiter->StartRoutine(waiter->Wait());
    engine::LoadWorker::Drain();
    EXPECT_EQ(waiter->resumedAtFrame, -1) << "nothing resumes before a frame runs";
    for (int frame = 0; frame < 3 && waiter->resumedAtFrame < 0; ++frame)
        Tick();
    EXPECT_GE(waiter->resumedAtFrame, 0) << "the routine resumed within a few frames";
    ASSERT_TRUE(request->isDone());
    EXPECT_FLOAT_EQ(request->progress(), 1.f);
    AssetBundle* bundle = request->assetBundle();
    ASSERT_NE(bundle, nullptr) << Logged(LogSeverity::Error);

    auto one = bundle->LoadAssetAsync("hero", engine::Texture::StaticType());
    auto all = bundle->LoadAllAssetsAsync(engine::AudioClip::StaticType());
    auto wrongType = bundle->LoadAssetAsync("hero", engine::Sprite::StaticType());
    engine::LoadWorker::Drain();
    ASSERT_TRUE(one->isDone());
    EXPECT_EQ(one->asset(), bundle->LoadAsset("hero")) << "async and sync give the same object";
    ASSERT_TRUE(all->isDone());
    ASSERT_EQ(all->allAssets().size(), 1u);
    EXPECT_EQ(all->allAssets()[0]->name(), "click");
    ASSERT_TRUE(wrongType->isDone());
    EXPECT_EQ(wrongType->asset(), nullptr);
}

TEST_F(AssetBundleTest, AsyncLoadOfTheSameFileWhilePendingFails) {
    const std::string path = WriteEveryKind();
    auto first = AssetBundle::LoadFromFileAsync(path);
    auto second = AssetBundle::LoadFromFileAsync(path);
    engine::LoadWorker::Drain();
    EXPECT_NE(first->assetBundle(), nullptr);
    EXPECT_TRUE(second->isDone());
    EXPECT_EQ(second->assetBundle(), nullptr);
}

TEST_F(AssetBundleTest, AsyncLoadOfAMissingFileEndsWithoutBundle) {
    auto request = AssetBundle::LoadFromFileAsync((directory_ / "missing.bundle").string());
    auto directory = AssetBundle::LoadFromFileAsync(directory_.string());
    engine::LoadWorker::Drain();
    EXPECT_TRUE(request->isDone());
    EXPECT_EQ(request->assetBundle(), nullptr);
    EXPECT_TRUE(directory->isDone());
    EXPECT_EQ(directory->assetBundle(), nullptr);
    EXPECT_NE(Logged(LogSeverity::Error).find("cannot open"), std::string::npos);
    // The failed load does not block a later one of the same path.
    auto retry = AssetBundle::LoadFromFileAsync((directory_ / "missing.bundle").string());
    engine::LoadWorker::Drain();
    EXPECT_EQ(Logged(LogSeverity::Error).find("already loaded"), std::string::npos);
}

TEST_F(AssetBundleTest, ADroppedAsyncLoadGivesItsFileBack) {
    const std::string path = WriteEveryKind();
    for (bool loaderDone : {false, true}) {
        SCOPED_TRACE(loaderDone ? "dropped after the loader ended" : "dropped while loading");
        auto dropped = AssetBundle::LoadFromFileAsync(path);
        if (loaderDone)
            engine::LoadWorker::Drain();
        dropped.reset();
        auto again = AssetBundle::LoadFromFileAsync(path);
        engine::LoadWorker::Drain();
        AssetBundle* bundle = again->assetBundle();
        ASSERT_NE(bundle, nullptr) << Logged(LogSeverity::Error);
        bundle->Unload(true);
    }
}

TEST_F(AssetBundleTest, AssetRequestOfAnUnloadedBundleGivesNothing) {
    AssetBundle* bundle = AssetBundle::LoadFromFile(WriteEveryKind());
    ASSERT_NE(bundle, nullptr);
    auto request = bundle->LoadAllAssetsAsync();
    bundle->Unload(true);
    engine::LoadWorker::Drain();
    EXPECT_TRUE(request->isDone());
    EXPECT_TRUE(request->allAssets().empty());
}

TEST(LoadWorker, RunsTheHighestPriorityJobFirst) {
    std::mutex mutex;
    std::condition_variable changed;
    bool busy = false, open = false;
    std::vector<int> order;
    auto priority = [](int value) { return std::make_shared<std::atomic<int>>(value); };
    engine::LoadWorker::Submit(priority(0), [&] {  // holds the worker while the rest queue up
        std::unique_lock lock(mutex);
        busy = true;
        changed.notify_all();
        changed.wait(lock, [&] { return open; });
    });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return busy; });
    }
    auto raised = priority(1);
    engine::LoadWorker::Submit(priority(5), [&] { order.push_back(5); });
    engine::LoadWorker::Submit(raised, [&] { order.push_back(1); });
    engine::LoadWorker::Submit(priority(3), [&] { order.push_back(3); });
    raised->store(9);  // raised while waiting: moves to the front
    {
        std::lock_guard lock(mutex);
        open = true;
    }
    changed.notify_all();
    engine::LoadWorker::Drain();
    EXPECT_EQ(order, (std::vector<int>{1, 5, 3}));
}

}  // namespace
