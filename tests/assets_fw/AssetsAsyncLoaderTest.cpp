#include "assets/AssetsAsyncLoader.h"

#include <gtest/gtest.h>

#include "tests/assets_fw/AssetFixture.h"

namespace Tessel::testing {
namespace {

class AssetsAsyncLoaderTest : public AssetTest {
  protected:
    void TearDown() override {
        AssetsAsyncLoader::MAX_LOAD = 3;
        AssetTest::TearDown();
    }
    // Polls once per frame until done; returns the polls used.
    static int PollUntilDone(AssetsAsyncLoader& loader) {
        int polls = 0;
        while (!loader.checkDone() && polls < 200) {
            LoadFrame();
            ++polls;
        }
        return polls;
    }
};

// Loading A with dependencies B, C and D with one slot or three: the target holds each
// dependency once, the loader holds the target, and the dependencies come first in the
// cache. Dispose gives the loader's reference back.
TEST_F(AssetsAsyncLoaderTest, LoadsTheBundleAfterItsDependencies) {
    for (int slots : {1, 3}) {
        SCOPED_TRACE("MAX_LOAD " + std::to_string(slots));
        AssetsAsyncLoader::MAX_LOAD = slots;
        const std::string tag = std::to_string(slots);
        AddBundle("B" + tag);
        AddBundle("C" + tag);
        AddBundle("D" + tag);
        AddBundle("A" + tag, {"B" + tag, "C" + tag, "D" + tag});
        LoadConfig();

        AssetsAsyncLoader loader;
        loader.Load(N("A" + tag));
        EXPECT_EQ(loader.assetsNum(), 4);
        EXPECT_GT(PollUntilDone(loader), 0);
        std::shared_ptr<AssetInfo> a = loader.asset();
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->bundleName(), N("A" + tag));
        ASSERT_NE(a->asset(), nullptr);
        EXPECT_EQ(a->asset()->name(), "A" + tag);
        EXPECT_EQ(a->GetRetainCount(), 1);
        for (const std::string& dependency : {"B" + tag, "C" + tag, "D" + tag}) {
            ASSERT_NE(Cached(N(dependency)), nullptr) << dependency;
            EXPECT_EQ(Cached(N(dependency))->GetRetainCount(), 1) << dependency;
            EXPECT_LT(RegistrationIndex(N(dependency)), RegistrationIndex(N("A" + tag)));
        }
        EXPECT_TRUE(loader.checkDone());

        loader.Dispose();
        EXPECT_EQ(loader.asset(), nullptr);
        EXPECT_EQ(a->GetRetainCount(), 0);
        EXPECT_EQ(Cached(N("B" + tag))->GetRetainCount(), 1);  // still held by A
    }
}

// Cached names contribute their entries: a cached dependency is held by the target, a
// cached target is the result.
TEST_F(AssetsAsyncLoaderTest, CachedNamesContributeTheirEntries) {
    AddBundle("B");
    AddBundle("C");
    AddBundle("A", {"B", "C"});
    LoadConfig();
    std::shared_ptr<AssetInfo> b = Loader().Load(N("B"));
    b->Retain();

    AssetsAsyncLoader first;
    first.Load(N("A"));
    PollUntilDone(first);
    ASSERT_NE(first.asset(), nullptr);
    EXPECT_EQ(b->GetRetainCount(), 2);

    AssetsAsyncLoader second;
    second.Load(N("A"));
    EXPECT_TRUE(second.checkDone());  // everything cached: done on the first poll
    EXPECT_EQ(second.asset(), first.asset());
    EXPECT_EQ(first.asset()->GetRetainCount(), 2);
    EXPECT_EQ(b->GetRetainCount(), 2);  // A holds B once however often it is adopted
    second.Dispose();
    first.Dispose();
    EXPECT_EQ(Cached(N("A"))->GetRetainCount(), 0);
}

TEST_F(AssetsAsyncLoaderTest, UnconfiguredOrMissingBundleEndsWithoutTarget) {
    AddBundle("lost", {}, false, false);
    LoadConfig();
    for (const char* base : {"ghost", "lost"}) {
        SCOPED_TRACE(base);
        LogCapture log;
        AssetsAsyncLoader loader;
        loader.Load(N(base));
        PollUntilDone(loader);
        EXPECT_TRUE(loader.checkDone());
        EXPECT_EQ(loader.asset(), nullptr);
        EXPECT_EQ(Cached(N(base)), nullptr);
        EXPECT_FALSE(log.messages().empty());
        loader.Dispose();
    }
}

// A loader given up while its files are still loading holds nothing afterwards, and
// the files it had started stay loadable.
TEST_F(AssetsAsyncLoaderTest, DisposeWhileLoadingLeavesTheFilesUsable) {
    AddBundle("B");
    AddBundle("A", {"B"});
    LoadConfig();
    {
        AssetsAsyncLoader loader;
        loader.Load(N("A"));
        EXPECT_FALSE(loader.checkDone());
        loader.Dispose();
        EXPECT_TRUE(loader.checkDone());
    }
    if (std::shared_ptr<AssetInfo> b = Cached(N("B"))) {
        EXPECT_EQ(b->GetRetainCount(), 0);
    }
    std::shared_ptr<AssetInfo> a = Loader().Load(N("A"));
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a->assetBundle(), nullptr);
    EXPECT_NE(Cached(N("B"))->assetBundle(), nullptr);
}

}  // namespace
}  // namespace Tessel::testing
