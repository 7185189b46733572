/*
 * Tests the reference-counted bundle entries, the cache that sweeps them and the component that
 * ties an entry's count to the life of a scene object. Entries are built by hand, with a null
 * bundle where only the counting matters, or around a real bundle file written by the fixture. The
 * count links the parts: dependents and components raise it, Unload refuses while it is above
 * zero, and Check removes entries that have reached zero. The sweep and registration tests use a
 * local manager, so the process-wide cache plays no part in them.
 */
#include <gtest/gtest.h>

#include "assets/AssetCountComponent.h"
#include "assets/AssetInfo.h"
#include "assets/ResourceCacheManager.h"
#include "platform/assets/AssetBundle.h"
#include "platform/assets/ImageCodec.h"
#include "platform/assets/TextAsset.h"
#include "platform/assets/Texture.h"
#include "platform/assets/Texture2D.h"
#include "platform/engine/Engine.h"
#include "tests/assets_fw/AssetFixture.h"

namespace Tessel::testing {
namespace {

class AssetCacheTest : public AssetTest {
  protected:
    // An entry of a freshly written and loaded bundle `base` (not registered).
    std::shared_ptr<AssetInfo> LoadedEntry(std::string_view base) {
        AddBundle(base);
        // Must match the path WriteBundle uses for a bundle that is not packaged. For base "held"
        // the file is "<prefix>/held.ab" under the persistent root, while the lookup name
        // N("held") is "<prefix>.held".
        const fs::path file = TestDataDirs().persistentRoot / prefix_ / (std::string(base) + ".ab");
        engine::AssetBundle* bundle = engine::AssetBundle::LoadFromFile(file.string());
        // A non-fatal check, because the ASSERT macros need a function that returns void.
        EXPECT_NE(bundle, nullptr);
        return std::make_shared<AssetInfo>(N(base), bundle);
    }
};

TEST_F(AssetCacheTest, ReleaseFloorsAtZeroAndLogsEachTime) {
    LogCapture log;
    AssetInfo entry("fresh", nullptr);
    entry.Release();
    entry.Release();
    EXPECT_EQ(entry.GetRetainCount(), 0);
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{"assetInfo retainCount <=0", "assetInfo retainCount <=0"}));
    // The count stands at 0, not -2, after the two extra releases. One Retain therefore brings it
    // to 1, and the matching Release returns it to 0 without a third message.
    entry.Retain();
    entry.Release();
    EXPECT_EQ(entry.GetRetainCount(), 0);
    EXPECT_EQ(log.messages().size(), 2u);
}

TEST_F(AssetCacheTest, AddRetainAssetHoldsOneReferencePerDependency) {
    auto dependent = std::make_shared<AssetInfo>("a", nullptr);
    auto dependency = std::make_shared<AssetInfo>("b", nullptr);
    dependent->AddRetainAsset(dependency);
    dependent->AddRetainAsset(dependency);
    dependent->AddRetainAsset(nullptr);
    // Neither the repeated dependency nor the null one adds to the count, so the single release
    // made by Unload balances it exactly.
    EXPECT_EQ(dependency->GetRetainCount(), 1);

    EXPECT_TRUE(dependent->Unload(false));
    EXPECT_EQ(dependency->GetRetainCount(), 0);
    // The references were given back once; a second unload has nothing left to release.
    LogCapture log;
    EXPECT_TRUE(dependent->Unload(false));
    // A repeated release would find the count already at 0 and log a message, so an empty log
    // proves that none took place.
    EXPECT_TRUE(log.messages().empty());
}

TEST_F(AssetCacheTest, UnloadIsRefusedWhileHeld) {
    std::shared_ptr<AssetInfo> entry = LoadedEntry("held");
    ASSERT_TRUE(entry->LoadAllAsset().has_value());
    // The raw pointer is kept to ask about liveness after the entry has dropped the object; it is
    // passed to IsAlive and not dereferenced.
    engine::Asset* text = entry->asset();
    entry->Retain();
    // A refused Unload leaves both the bundle and its loaded object in place, even when asked to
    // destroy the objects.
    EXPECT_FALSE(entry->Unload(true));
    EXPECT_NE(entry->assetBundle(), nullptr);
    EXPECT_TRUE(engine::IsAlive(text));

    entry->Release();
    EXPECT_TRUE(entry->Unload(true));
    EXPECT_EQ(entry->assetBundle(), nullptr);
    EXPECT_EQ(entry->asset(), nullptr);
    EXPECT_FALSE(entry->assetList().has_value());
    EXPECT_FALSE(engine::IsAlive(text));
}

// A script may unload an entry's bundle behind the cache; the engine then frees the
// objects, and the entry must read them as gone rather than hand out freed memory.
TEST_F(AssetCacheTest, ObjectsUnloadedBehindTheCacheReadAsGone) {
    std::shared_ptr<AssetInfo> entry = LoadedEntry("behind");
    ASSERT_TRUE(entry->LoadAllAsset().has_value());
    // This goes straight to the bundle and bypasses AssetInfo::Unload, so the entry does not clear
    // its own list.
    entry->assetBundle()->Unload(true);
    // New objects are created after the first ones are gone, so an entry that trusted stale
    // addresses could run into unrelated objects here.
    std::shared_ptr<AssetInfo> other = LoadedEntry("next");
    ASSERT_TRUE(other->LoadAllAsset().has_value());
    engine::Engine::Get().Tick(0.02f);

    EXPECT_EQ(entry->asset(), nullptr);
    // The list still has a value but is empty, unlike after the entry's own Unload, where it has
    // no value at all.
    ASSERT_TRUE(entry->assetList().has_value());
    EXPECT_TRUE(entry->assetList()->empty());
    EXPECT_EQ(entry->FindAsset("behind"), nullptr);
    EXPECT_EQ(other->FindAsset("next")->name(), "next");
    other->Unload(true);
}

// A depends on B and B is held only by A: registered dependency first, one sweep takes
// both; registered the other way round, the second sweep takes B.
TEST_F(AssetCacheTest, CheckSweepsDependencyChains) {
    const struct {
        bool dependencyRegisteredFirst;
        int sweepsForDependency;
    } cases[] = {{true, 1}, {false, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dependencyRegisteredFirst ? "B registered first" : "A registered first");
        ResourceCacheManager cache;
        // Both rounds share one test prefix, so the base names differ to keep their files and
        // bundles apart.
        std::shared_ptr<AssetInfo> b = LoadedEntry(c.dependencyRegisteredFirst ? "b1" : "b2");
        std::shared_ptr<AssetInfo> a = LoadedEntry(c.dependencyRegisteredFirst ? "a1" : "a2");
        a->AddRetainAsset(b);
        b->LoadAllAsset();
        engine::Asset* bText = b->asset();
        if (c.dependencyRegisteredFirst) {
            cache.SetAsst(b);
            cache.SetAsst(a);
        } else {
            cache.SetAsst(a);
            cache.SetAsst(b);
        }

        // The expected results fit a walk from the last registered entry to the first. With [B,
        // A], unloading A drops B from 1 to 0 before B is reached, so both go. With [A, B], B is
        // passed while still at 1 and has to wait for the next sweep.
        cache.Check();
        EXPECT_EQ(cache.GetAssetByName(a->bundleName()), nullptr);
        EXPECT_EQ(a->assetBundle(), nullptr);
        EXPECT_EQ(b->GetRetainCount(), 0);
        if (c.sweepsForDependency == 2) {
            EXPECT_EQ(cache.GetAssetByName(b->bundleName()), b);
            // Reaching zero does not unload anything by itself; B keeps its object until a sweep
            // takes it.
            EXPECT_TRUE(engine::IsAlive(bText));
            cache.Check();
        }
        EXPECT_EQ(cache.GetAssetByName(b->bundleName()), nullptr);
        EXPECT_FALSE(engine::IsAlive(bText));
        EXPECT_TRUE(cache.assetList().empty());
    }
}

TEST_F(AssetCacheTest, CheckLeavesHeldEntriesAndRetainCoutListsThem) {
    ResourceCacheManager cache;
    EXPECT_EQ(cache.RetainCout(), "");
    auto kept = std::make_shared<AssetInfo>("kept", nullptr);
    auto swept = std::make_shared<AssetInfo>("swept", nullptr);
    cache.SetAsst(kept);
    cache.SetAsst(swept);
    kept->Retain();
    kept->Retain();
    // One line per entry in registration order: name, two spaces, count, newline. Entries at zero
    // are listed too until a sweep removes them.
    EXPECT_EQ(cache.RetainCout(), "kept  2\nswept  0\n");
    cache.Check();
    EXPECT_EQ(cache.RetainCout(), "kept  2\n");
}

TEST_F(AssetCacheTest, SecondRegistrationOfANameFailsAndChangesNothing) {
    ResourceCacheManager cache;
    auto first = std::make_shared<AssetInfo>("same", nullptr);
    cache.SetAsst(first);
    EXPECT_THROW(cache.SetAsst(std::make_shared<AssetInfo>("same", nullptr)),
                 std::invalid_argument);
    EXPECT_THROW(cache.SetAsst(nullptr), std::invalid_argument);
    EXPECT_EQ(cache.GetAssetByName("same"), first);
    // Covers both rejected calls: neither the duplicate nor the null entry was added to the list
    // before the exception.
    EXPECT_EQ(cache.assetList().size(), 1u);
}

TEST_F(AssetCacheTest, FindAssetMatchesAnyTypeOrTheExactType) {
    engine::RgbaImage image{1, 1, {255, 0, 0, 255}};
    engine::BundleWriter writer;
    writer.Add("note", "TextAsset", std::string_view("hello"));
    writer.Add("pic", "Texture2D", engine::EncodePng(image));
    // The last argument stops AddBundle from writing its usual single-text file; the next line
    // writes the two-asset bundle to the same path.
    AddBundle("mixed", {}, false, false);
    WriteBundle("mixed", writer);
    const fs::path file = TestDataDirs().persistentRoot / prefix_ / "mixed.ab";
    AssetInfo entry(N("mixed"), engine::AssetBundle::LoadFromFile(file.string()));

    EXPECT_EQ(entry.FindAsset("pic"), nullptr);  // nothing loaded yet: the bundle is not asked
    ASSERT_TRUE(entry.LoadAllAsset().has_value());
    const struct {
        const char* name;
        const engine::AssetType& type;
        bool found;
    } cases[] = {
        {"pic", engine::AssetType::Any(), true},
        {"pic", engine::Texture2D::StaticType(), true},
        {"pic", engine::Texture::StaticType(), false},  // a base type is not the exact type
        {"pic", engine::TextAsset::StaticType(), false},
        {"note", engine::TextAsset::StaticType(), true},
        {"missing", engine::AssetType::Any(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " as " + std::string(c.type.name));
        engine::Asset* found = entry.FindAsset(c.name, c.type);
        EXPECT_EQ(found != nullptr, c.found);
        // Half of the cases expect nullptr, so the name is read only when something was found.
        if (found) {
            EXPECT_EQ(found->name(), c.name);
        }
    }
    entry.Unload(true);
}

TEST_F(AssetCacheTest, EntryWithoutBundleBehavesAsEmpty) {
    AssetInfo entry("failed", nullptr);
    // No value, rather than an empty list, marks the missing bundle. The calls below answer false
    // or nullptr, so they can be made on such an entry without checking its bundle first.
    EXPECT_FALSE(entry.LoadAllAsset().has_value());
    EXPECT_FALSE(entry.Contains("anything"));
    EXPECT_EQ(entry.LoadAsset("anything"), nullptr);
    EXPECT_EQ(entry.LoadAssetAsync("anything"), nullptr);
}

TEST_F(AssetCacheTest, ObjectsFromBundleAndNamedLookups) {
    std::shared_ptr<AssetInfo> entry = LoadedEntry("plain");
    EXPECT_TRUE(entry->Contains("plain"));
    EXPECT_FALSE(entry->Contains("other"));
    // An empty name finds nothing, even though the bundle holds an asset.
    EXPECT_EQ(entry->LoadAsset(""), nullptr);
    auto* text = dynamic_cast<engine::TextAsset*>(entry->LoadAsset("plain"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "plain");
    std::optional<AssetInfo::ObjectList> all = entry->LoadAllAsset();
    ASSERT_TRUE(all.has_value());
    // Loading everything yields the very object that the named load returned, not a second copy.
    EXPECT_EQ(*all, AssetInfo::ObjectList{text});
    EXPECT_EQ(entry->asset(), text);
    entry->Unload(true);
}

TEST_F(AssetCacheTest, CacheAllAssetAsyncStoresTheObjectsAcrossFrames) {
    std::shared_ptr<AssetInfo> entry = LoadedEntry("later");
    engine::SceneObject* holder = engine::SceneObject::Create("holder");
    // Used here only to run the routine; no entry is set on it, so it holds no count.
    auto* component = holder->AddComponent<AssetCountComponent>();
    engine::RoutineHandle routine = component->StartRoutine(entry->CacheAllAssetAsync());
    // More than zero frames means the routine was still running when StartRoutine returned.
    // FramesUntil gives up after 200 frames, so a routine that hangs ends the loop instead of
    // blocking the test.
    EXPECT_GT(FramesUntil([&] { return !routine.running(); }), 0);
    ASSERT_TRUE(entry->assetList().has_value());
    EXPECT_EQ(entry->asset()->name(), "later");
    entry->Unload(true);
}

TEST_F(AssetCacheTest, CountComponentHoldsItsEntryWhileTheObjectLives) {
    auto entry = std::make_shared<AssetInfo>("shown", nullptr);
    auto other = std::make_shared<AssetInfo>("other", nullptr);
    engine::SceneObject* object = engine::SceneObject::Create("instance");
    auto* counter = object->AddComponent<AssetCountComponent>();

    counter->SetAsset(entry);
    counter->SetAsset(entry);
    // Setting the same entry again does not count twice.
    EXPECT_EQ(entry->GetRetainCount(), 1);
    // Switching entries moves the hold: the old entry goes from 1 to 0 and the new one from 0 to
    // 1.
    counter->SetAsset(other);
    EXPECT_EQ(entry->GetRetainCount(), 0);
    EXPECT_EQ(other->GetRetainCount(), 1);

    engine::Engine::DestroyImmediate(object);
    EXPECT_EQ(other->GetRetainCount(), 0);
    EXPECT_TRUE(counter->isDestroy());
    // Once its object is destroyed the component takes no entry, so a late call cannot add a hold
    // that no later destruction would give back.
    counter->SetAsset(entry);
    EXPECT_EQ(counter->asset(), nullptr);
    EXPECT_EQ(entry->GetRetainCount(), 0);
}

}  // namespace
}  // namespace Tessel::testing
