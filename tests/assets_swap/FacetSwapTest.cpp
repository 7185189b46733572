/*
 * Exercises components that replace the picture of a raw image or an image with one from a bundle,
 * at once through Load or later through AsyncLoad. A swap holds a reference on the cache entry it
 * uses and registers a handler with the loader for the name it awaits. Count and Handlers make
 * these two visible. The tests follow picture, reference and handler through newer requests,
 * failures and destruction, running frames wherever a load or a deferred destruction has to
 * finish.
 */
#include <gtest/gtest.h>

#include "assets/FacetChangeImage.h"
#include "assets/FacetChangeRawImage.h"
#include "platform/assets/Sprite.h"
#include "platform/ui/Image.h"
#include "platform/ui/RawImage.h"
#include "tests/assets_swap/SwapFixture.h"

namespace Tessel::testing {
namespace {

class FacetSwapTest : public SwapTest {
  protected:
    void SetUp() override {
        SwapTest::SetUp();
        Loader().SetAsyncLoadCallback(
            [this](const std::string&, std::shared_ptr<AssetInfo>) { ++scriptCallbacks_; });
        AddTextureBundle("A");
        AddTextureBundle("B");
        AddTextureBundle("C");
        LoadConfig();
    }

    // A raw-image swap on its own object.
    static FacetChangeRawImage* MakeSwap(bool active = true) {
        engine::SceneObject* object = engine::SceneObject::Create("Swap");
        // Has to come before the components are added: with active false, the swap component is
        // then never woken.
        object->SetActive(active);
        object->AddComponent<engine::ui::RawImage>();
        return object->AddComponent<FacetChangeRawImage>();
    }
    // The name of the texture the swap's raw image shows; empty when none.
    static std::string Shown(const FacetChangeRawImage* swap) {
        engine::Texture* texture =
            swap->sceneObject().GetComponent<engine::ui::RawImage>()->texture();
        return texture ? texture->name() : "";
    }
    // Gives 0 both when no request is pending and when one is still running with nobody waiting
    // for it.
    size_t Handlers(std::string_view base) {
        std::shared_ptr<AssetLoadRequest> request = Loader().PendingRequest(N(base));
        return request ? request->handles().size() : 0;
    }
    void LoadUntilCached(std::string_view base) {
        // Both conditions are needed: an entry can be put in the cache by another path while the
        // request for the same name is still running.
        FramesUntil([&] { return Cached(N(base)) && !Loader().PendingRequest(N(base)); });
        ASSERT_TRUE(Cached(N(base)));
    }

    int scriptCallbacks_ = 0;
};

TEST_F(FacetSwapTest, AsyncLoadShowsTheBundleWhenItArrivesHoldingOneReference) {
    FacetChangeRawImage* swap = MakeSwap();
    swap->AsyncLoad(N("A"));
    EXPECT_EQ(swap->asyncAbName(), N("A"));
    // No frame has run since the request, so nothing can be shown yet.
    EXPECT_EQ(Shown(swap), "");

    LoadUntilCached("A");
    EXPECT_EQ(Shown(swap), "A");
    EXPECT_EQ(swap->asset(), Cached(N("A")));
    EXPECT_EQ(Count(N("A")), 1);
    EXPECT_EQ(swap->asyncAbName(), "");
}

TEST_F(FacetSwapTest, AsyncLoadOfTheNameShownOrAwaitedDoesNothing) {
    FacetChangeRawImage* swap = MakeSwap();
    swap->Load(N("A"));
    const int callbacks = scriptCallbacks_;
    swap->AsyncLoad(N("A"));  // shown, nothing pending: RESLoad is not even asked
    swap->AsyncLoad("");
    EXPECT_EQ(scriptCallbacks_, callbacks);
    EXPECT_EQ(swap->asyncAbName(), "");
    EXPECT_EQ(Count(N("A")), 1);

    swap->AsyncLoad(N("B"));
    ASSERT_EQ(Handlers("B"), 1u);
    // Keeping the handler itself lets the check below tell an untouched registration from one that
    // was removed and added again, which a count of 1 would not reveal.
    std::shared_ptr<AssetLoadHandler> handler = Loader().PendingRequest(N("B"))->handles()[0];
    swap->AsyncLoad(N("B"));  // awaited: the same handler stays registered
    ASSERT_EQ(Handlers("B"), 1u);
    EXPECT_EQ(Loader().PendingRequest(N("B"))->handles()[0], handler);
}

TEST_F(FacetSwapTest, AskingForAnotherNameWithdrawsTheFirstWhoseResultIsOnlyCached) {
    FacetChangeRawImage* swap = MakeSwap();
    swap->Load(N("C"));
    swap->AsyncLoad(N("A"));
    swap->AsyncLoad(N("B"));
    EXPECT_EQ(Handlers("A"), 0u);
    EXPECT_EQ(Handlers("B"), 1u);
    EXPECT_EQ(Shown(swap), "C");  // the old picture stays while the new one loads

    // Withdrawing the handler does not stop the load of A: it finishes and is cached, but with a
    // count of 0, as nobody took it.
    LoadUntilCached("A");
    LoadUntilCached("B");
    EXPECT_EQ(Shown(swap), "B");
    EXPECT_EQ(Count(N("A")), 0);
    EXPECT_EQ(Count(N("B")), 1);
    // C was held until B arrived and is released by the change.
    EXPECT_EQ(Count(N("C")), 0);
}

TEST_F(FacetSwapTest, SynchronousLoadWhileAwaitingWinsOverTheLateResult) {
    FacetChangeRawImage* swap = MakeSwap();
    swap->AsyncLoad(N("A"));
    // The synchronous load also withdraws the handler for A, so the finished load has no one to
    // tell.
    swap->Load(N("C"));
    EXPECT_EQ(Shown(swap), "C");
    EXPECT_EQ(Handlers("A"), 0u);  // nobody is left waiting for A

    LoadUntilCached("A");
    EXPECT_EQ(Shown(swap), "C");
    EXPECT_EQ(Count(N("A")), 0);
    EXPECT_EQ(Count(N("C")), 1);
}

// RESLoad skips a withdrawal when the name got cached by another path meanwhile, so the
// late result still arrives; it must not replace the newer choice.
TEST_F(FacetSwapTest, LateResultThatCouldNotBeWithdrawnIsIgnored) {
    LogCapture log;
    FacetChangeRawImage* swap = MakeSwap();
    swap->AsyncLoad(N("A"));
    // Puts an empty entry for A in the cache while its request is still pending. This creates the
    // case in which the withdrawal is skipped, as the handler count of 1 below confirms.
    ResourceCacheManager::Instance().SetAsst(
        std::make_shared<AssetInfo>(N("A"), AssetInfo::ObjectList{}));
    swap->Load(N("C"));
    ASSERT_EQ(Handlers("A"), 1u);

    FramesUntil([&] { return !Loader().PendingRequest(N("A")); });
    EXPECT_EQ(swap->asset(), Cached(N("C")));
    EXPECT_EQ(Shown(swap), "C");
    // The ignored result must not leave a reference behind either.
    EXPECT_EQ(Count(N("A")), 0);
}

// After the failure the swap holds no entry and awaits no name, yet the raw image goes on showing
// the texture of A although its count is 0.
TEST_F(FacetSwapTest, FailedAwaitedLoadReleasesTheEntryButKeepsThePicture) {
    LogCapture log;
    FacetChangeRawImage* swap = MakeSwap();
    swap->Load(N("A"));
    swap->AsyncLoad(N("missing"));  // not configured: the error arrives inside the call
    EXPECT_EQ(swap->asset(), nullptr);
    EXPECT_EQ(swap->asyncAbName(), "");
    EXPECT_EQ(Count(N("A")), 0);
    EXPECT_EQ(Shown(swap), "A");
}

TEST_F(FacetSwapTest, FailedSynchronousLoadClearsWhatIsHeld) {
    LogCapture log;
    FacetChangeRawImage* swap = MakeSwap();
    swap->Load(N("A"));
    // Unlike the asynchronous case, the failure is known when the call returns. The reference on A
    // is gone by then.
    swap->Load(N("missing"));
    EXPECT_EQ(swap->asset(), nullptr);
    EXPECT_EQ(Count(N("A")), 0);
}

enum class Destruction { Immediate, EndOfFrame };

class FacetSwapDestroyTest : public FacetSwapTest,
                             public ::testing::WithParamInterface<Destruction> {
  protected:
    static void Destroy(engine::Object* object) {
        if (GetParam() == Destruction::Immediate) {
            engine::Engine::DestroyImmediate(object);
        } else {
            // This kind of destruction is deferred, so a frame is run to have both modes finished
            // when the helper returns.
            engine::Engine::Destroy(object);
            Frame();
        }
    }
};

// At destruction the swap holds A and awaits B, so it has to release one and withdraw from the
// other. B still loads and is cached, but with a count of 0.
TEST_P(FacetSwapDestroyTest, DestroyingReleasesExactlyOnceWhileALoadIsPending) {
    LogCapture log;
    FacetChangeRawImage* swap = MakeSwap();
    swap->Load(N("A"));
    swap->AsyncLoad(N("B"));
    Destroy(&swap->sceneObject());
    EXPECT_EQ(Count(N("A")), 0);
    EXPECT_EQ(Handlers("B"), 0u);

    LoadUntilCached("B");
    Frame();
    EXPECT_EQ(Count(N("A")), 0);
    EXPECT_EQ(Count(N("B")), 0);
    // The counted log message complains of a retain count that is not above zero, the sign of one
    // release too many.
    EXPECT_EQ(ReleaseErrors(log), 0);
}

TEST_P(FacetSwapDestroyTest, ComponentThatNeverWokeLetsGoWhenDestroyed) {
    LogCapture log;
    FacetChangeRawImage* swap = MakeSwap(/*active=*/false);
    swap->Load(N("A"));
    swap->AsyncLoad(N("B"));
    // Confirms that loading takes a reference even on an inactive object, so there is something to
    // let go of.
    ASSERT_EQ(Count(N("A")), 1);
    Destroy(&swap->sceneObject());
    Frame();  // the memory of a destroyed component goes at the end of a frame
    EXPECT_EQ(Count(N("A")), 0);
    EXPECT_EQ(Handlers("B"), 0u);
    EXPECT_EQ(ReleaseErrors(log), 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, FacetSwapDestroyTest,
                         ::testing::Values(Destruction::Immediate, Destruction::EndOfFrame));

// RESLoad skips a withdrawal when the name got cached by another path meanwhile; the
// result of that load must not reach the destroyed component.
TEST_F(FacetSwapTest, ResultForADestroyedComponentStillRegisteredIsDropped) {
    LogCapture log;
    FacetChangeRawImage* swap = MakeSwap();
    swap->AsyncLoad(N("B"));
    // With B already cached, destroying the component cannot withdraw its handler. The assertion
    // on Handlers below makes sure that this situation really arises.
    ResourceCacheManager::Instance().SetAsst(
        std::make_shared<AssetInfo>(N("B"), AssetInfo::ObjectList{}));
    engine::Engine::DestroyImmediate(&swap->sceneObject());
    ASSERT_EQ(Handlers("B"), 1u);
    Frame();  // frees the component

    // The request ends after the component has been freed, so its handler must neither reach the
    // component nor take a reference on B.
    FramesUntil([&] { return !Loader().PendingRequest(N("B")); });
    EXPECT_EQ(Count(N("B")), 0);
    EXPECT_EQ(ReleaseErrors(log), 0);
}

class FacetChangeImageTest : public SwapTest {
  protected:
    static FacetChangeImage* MakeImageSwap() {
        engine::SceneObject* object = engine::SceneObject::Create("Image");
        object->AddComponent<engine::ui::Image>();
        return object->AddComponent<FacetChangeImage>();
    }
    static engine::Sprite* Shown(const FacetChangeImage* swap) {
        return swap->sceneObject().GetComponent<engine::ui::Image>()->sprite();
    }
};

// The unequal sides of 6 and 3 would expose a swapped width and height in the sprite's rectangle.
TEST_F(FacetChangeImageTest, TextureOnlyBundleGetsASpriteOfTheWholeTexturePivotedLowerLeft) {
    AddTextureBundle("T", 6, 3);
    LoadConfig();
    FacetChangeImage* swap = MakeImageSwap();
    swap->Load(N("T"));
    engine::Sprite* sprite = Shown(swap);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->texture(), swap->asset()->asset());
    EXPECT_EQ(sprite->rect(), (engine::Rect{0.f, 0.f, 6.f, 3.f}));
    EXPECT_EQ(sprite->pivot().x, 0.f);
    EXPECT_EQ(sprite->pivot().y, 0.f);
}

TEST_F(FacetChangeImageTest, BundleSpriteIsPreferredToItsMainTexture) {
    engine::BundleWriter writer;
    // The sheet is written first and the sprite refers to it by name, so the bundle offers both a
    // texture and a sprite cut from it.
    writer.Add("sheet", "Texture2D", Png(8, 8));
    writer.Add("icon", "Sprite", R"({"texture": "sheet", "rect": [2, 2, 4, 4]})");
    AddWritten("S", writer);
    LoadConfig();
    FacetChangeImage* swap = MakeImageSwap();
    swap->Load(N("S"));
    ASSERT_NE(Shown(swap), nullptr);
    EXPECT_EQ(Shown(swap)->name(), "icon");
}

// Each swap to a texture-only bundle makes a sprite; the one no longer shown is freed.
TEST_F(FacetChangeImageTest, SpritesMadeForSwapsDoNotPileUp) {
    auto liveSprites = [] {
        int count = 0;
        for (engine::Asset* asset : engine::AssetStore::Assets())
            count += engine::AssetCast<engine::Sprite>(asset) != nullptr;
        return count;
    };
    AddTextureBundle("T1");
    AddTextureBundle("T2");
    LoadConfig();
    const int before = liveSprites();
    FacetChangeImage* swap = MakeImageSwap();
    // Alternates T1, T2, T1 and so on, so that each load is a real change. Ten loads leave one
    // sprite more than before, the one on show.
    for (int i = 0; i < 10; ++i)
        swap->Load(N(i % 2 ? "T2" : "T1"));
    EXPECT_EQ(liveSprites(), before + 1);
    ASSERT_NE(Shown(swap), nullptr);
    EXPECT_TRUE(Shown(swap)->alive());
    // Destroying the swap alone leaves the image in place, so the sprite it shows has to survive.
    engine::Engine::DestroyImmediate(swap);
    EXPECT_EQ(liveSprites(), before + 1) << "the image still shows it";
    swap = MakeImageSwap();
    swap->Load(N("T1"));
    // The image goes first this time, so nothing shows the second sprite when its swap is
    // destroyed. It is freed, and the count falls back from before + 2 to before + 1, the sprite
    // of the first image.
    engine::Engine::DestroyImmediate(swap->sceneObject().GetComponent<engine::ui::Image>());
    engine::Engine::DestroyImmediate(swap);
    EXPECT_EQ(liveSprites(), before + 1);
}

TEST_F(FacetChangeImageTest, BundleWithoutImagesLeavesTheImageAsItWas) {
    AddTextureBundle("T");
    AddBundle("Text");  // one text asset
    LoadConfig();
    FacetChangeImage* swap = MakeImageSwap();
    swap->Load(N("T"));
    engine::Sprite* before = Shown(swap);
    swap->Load(N("Text"));
    EXPECT_EQ(Shown(swap), before);
    // The swap holds the new bundle even though it found nothing in it to show.
    EXPECT_EQ(Count(N("Text")), 1);
}

}  // namespace
}  // namespace Tessel::testing
