#include "assets/RESLoad.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/assets/TextAsset.h"
#include "tests/assets_fw/AssetFixture.h"

namespace Tessel::testing {
namespace {

// Records every callback it is asked for, in one shared order.
struct Recorder {
    std::vector<std::string>* events;
    std::string tag;

    void Finished(std::shared_ptr<AssetInfo> entry) {
        events->push_back(tag + " finish " + (entry ? entry->bundleName() : "null"));
    }
    void Failed(const std::string& name) { events->push_back(tag + " error " + name); }
    AssetLoadHandler::OnLoadFinish finish() {
        return AssetLoadHandler::OnLoadFinish::Member(this, &Recorder::Finished);
    }
    AssetLoadHandler::OnLoadError error() {
        return AssetLoadHandler::OnLoadError::Member(this, &Recorder::Failed);
    }
};

class RESLoadTest : public AssetTest {
  protected:
    void SetUp() override {
        AssetTest::SetUp();
        Loader().SetAsyncLoadCallback(
            [this](const std::string& name, std::shared_ptr<AssetInfo> entry) {
                events_.push_back("script " + name + " " + (entry ? "entry" : "null"));
            });
    }
    Recorder Caller(std::string tag) { return Recorder{&events_, std::move(tag)}; }
    // The events with this test's name prefix removed, for readable expectations.
    std::vector<std::string> Events() const {
        std::vector<std::string> plain;
        for (std::string event : events_) {
            for (size_t at; (at = event.find(prefix_ + ".")) != std::string::npos;)
                event.erase(at, prefix_.size() + 1);
            plain.push_back(event);
        }
        return plain;
    }
    static std::string Text(const std::shared_ptr<AssetInfo>& entry) {
        auto* text = dynamic_cast<engine::TextAsset*>(entry ? entry->asset() : nullptr);
        return text ? text->text() : "";
    }

    std::vector<std::string> events_;
};

enum class Mode { Sync, Async };

// A depends on B and C; B may already be cached with two references. After loading A,
// B and C each gained the one reference A holds; A is at 0; B and C are registered first.
class RESLoadDependencyTest : public RESLoadTest,
                              public ::testing::WithParamInterface<std::tuple<Mode, bool>> {};

TEST_P(RESLoadDependencyTest, DependenciesAreRegisteredFirstAndHeldOnce) {
    const auto [mode, bCached] = GetParam();
    AddBundle("B");
    AddBundle("C");
    AddBundle("A", {"B", "C"});
    LoadConfig();
    if (bCached) {
        std::shared_ptr<AssetInfo> b = Loader().Load(N("B"));
        b->Retain();
        b->Retain();
    }

    std::shared_ptr<AssetInfo> a;
    if (mode == Mode::Sync) {
        a = Loader().Load(N("A"));
    } else {
        Recorder caller = Caller("x");
        EXPECT_EQ(Loader().AsyncLoad(N("A"), caller.finish(), caller.error()), nullptr);
        FramesUntil([&] { return Cached(N("A")) && !Loader().PendingRequest(N("A")); });
        EXPECT_EQ(Events(), (std::vector<std::string>{"x finish A", "script A entry"}));
        a = Cached(N("A"));
    }
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Text(a), "A");
    EXPECT_EQ(a->GetRetainCount(), 0);
    EXPECT_EQ(Cached(N("B"))->GetRetainCount(), bCached ? 3 : 1);
    EXPECT_EQ(Cached(N("C"))->GetRetainCount(), 1);
    EXPECT_EQ(Text(Cached(N("B"))), "B");
    EXPECT_EQ(Text(Cached(N("C"))), "C");
    EXPECT_LT(RegistrationIndex(N("B")), RegistrationIndex(N("A")));
    EXPECT_LT(RegistrationIndex(N("C")), RegistrationIndex(N("A")));
    EXPECT_EQ(Loader().curLoadNum(), 0);
}

INSTANTIATE_TEST_SUITE_P(Loaders, RESLoadDependencyTest,
                         ::testing::Combine(::testing::Values(Mode::Sync, Mode::Async),
                                            ::testing::Bool()));

TEST_F(RESLoadTest, SyncLoadAnswersCachedNamesAndRefusesUnconfiguredOnes) {
    AddBundle("B");
    AddBundle("A", {"B"});
    LoadConfig();
    LogCapture log;
    std::shared_ptr<AssetInfo> a = Loader().Load(N("A"));
    EXPECT_TRUE(Logged(log, "RESLoad.Load dependencies-->" + N("B") + "B (TextAsset)"));
    EXPECT_EQ(Loader().Load(N("A")), a);
    EXPECT_EQ(Cached(N("B"))->GetRetainCount(), 1);  // no second reference

    log.Clear();
    EXPECT_EQ(Loader().Load(N("nowhere")), nullptr);
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{
                  "Load Error . Can not find asset name is :" + N("nowhere"),
                  "no bundle \"" + N("nowhere") + "\" in the resource configuration"}));
    EXPECT_EQ(Cached(N("nowhere")), nullptr);
}

// A dependency without a file is cached as an empty entry; one without a configuration
// entry is reported like an unconfigured bundle and left out; the bundle still loads.
TEST_F(RESLoadTest, BrokenDependenciesDoNotStopTheLoad) {
    for (Mode mode : {Mode::Sync, Mode::Async}) {
        SCOPED_TRACE(mode == Mode::Sync ? "sync" : "async");
        const std::string tag = mode == Mode::Sync ? "s" : "a";
        AddBundle(tag + "nofile", {}, false, false);
        AddBundle(tag + "A", {tag + "nofile", tag + "unconfigured"});
        LoadConfig();
        LogCapture log;
        std::shared_ptr<AssetInfo> a;
        if (mode == Mode::Sync) {
            a = Loader().Load(N(tag + "A"));
        } else {
            Recorder caller = Caller("x");
            Loader().AsyncLoad(N(tag + "A"), caller.finish(), caller.error());
            FramesUntil([&] { return !Loader().PendingRequest(N(tag + "A")); });
            a = Cached(N(tag + "A"));
        }
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(Text(a), tag + "A");
        std::shared_ptr<AssetInfo> empty = Cached(N(tag + "nofile"));
        ASSERT_NE(empty, nullptr);
        EXPECT_EQ(empty->assetBundle(), nullptr);
        EXPECT_EQ(empty->GetRetainCount(), 1);
        EXPECT_EQ(Cached(N(tag + "unconfigured")), nullptr);
        const std::string prefix = mode == Mode::Sync ? "Load Error" : "AsyncLoad Error";
        EXPECT_TRUE(
            Logged(log, prefix + " . Can not find asset name is :" + N(tag + "unconfigured")));
    }
}

// Loads running at once share the load of a common file: a shared dependency, a bundle
// asked for while it loads as another's dependency, and a synchronous load of a file
// in flight all end with the real bundle.
TEST_F(RESLoadTest, LoadsInFlightAreSharedNotDuplicated) {
    AddBundle("S");
    AddBundle("A1", {"S"});
    AddBundle("A2", {"S"});
    AddBundle("T");
    AddBundle("B", {"T"});
    LoadConfig();
    RESLoad::MAX_LOAD = 4;
    Recorder caller = Caller("x");
    // A1 starts loading S; A2 and S itself find it in flight; B starts loading T.
    for (const char* base : {"A1", "A2", "S", "B"})
        Loader().AsyncLoad(N(base), caller.finish(), caller.error());
    std::shared_ptr<AssetInfo> t = Loader().Load(N("T"));
    FramesUntil([&] { return Loader().curLoadNum() == 0; });

    for (const char* base : {"S", "A1", "A2", "T", "B"}) {
        SCOPED_TRACE(base);
        ASSERT_NE(Cached(N(base)), nullptr);
        EXPECT_NE(Cached(N(base))->assetBundle(), nullptr);
        EXPECT_EQ(Text(Cached(N(base))), base);
    }
    EXPECT_EQ(Cached(N("S"))->GetRetainCount(), 2);
    EXPECT_EQ(Cached(N("T")), t);
    for (const std::string& event : Events())
        EXPECT_EQ(event.find("error"), std::string::npos) << event;
}

TEST_F(RESLoadTest, TwoCallersOfOneNameShareOneLoad) {
    AddBundle("A");
    LoadConfig();
    Recorder first = Caller("first");
    Recorder second = Caller("second");
    EXPECT_EQ(Loader().AsyncLoad(N("A"), first.finish(), first.error()), nullptr);
    EXPECT_EQ(Loader().AsyncLoad(N("A"), second.finish(), second.error()), nullptr);
    EXPECT_EQ(Loader().curLoadNum(), 1);
    ASSERT_NE(Loader().PendingRequest(N("A")), nullptr);
    EXPECT_EQ(Loader().PendingRequest(N("A"))->handles().size(), 2u);
    FramesUntil([&] { return !Loader().PendingRequest(N("A")); });
    EXPECT_EQ(Events(),
              (std::vector<std::string>{"first finish A", "second finish A", "script A entry"}));
}

// A load stopped halfway (its object deactivated) gives back its slot, its hold on the
// dependency and the bundle file; it starts again when the object is active again.
TEST_F(RESLoadTest, ALoadStoppedByDeactivationReleasesWhatItHeldAndResumesLater) {
    AddBundle("B");
    AddBundle("A", {"B"});
    LoadConfig();
    ASSERT_NE(Loader().Load(N("B")), nullptr);
    Recorder caller = Caller("x");
    Loader().AsyncLoad(N("A"), caller.finish(), caller.error());
    EXPECT_EQ(Cached(N("B"))->GetRetainCount(), 1);

    Loader().sceneObject().SetActive(false);
    EXPECT_EQ(Cached(N("B"))->GetRetainCount(), 0);
    EXPECT_EQ(Loader().curLoadNum(), 0);
    EXPECT_EQ(Loader().waitLoads(), std::deque<std::string>{N("A")});
    LoadFrame();
    EXPECT_TRUE(Events().empty());

    Loader().sceneObject().SetActive(true);
    FramesUntil([&] { return !Loader().PendingRequest(N("A")); });
    EXPECT_EQ(Events(), (std::vector<std::string>{"x finish A", "script A entry"}));
    EXPECT_EQ(Cached(N("B"))->GetRetainCount(), 1);  // held once, by A
    EXPECT_EQ(Loader().curLoadNum(), 0);
}

TEST_F(RESLoadTest, ALoadEndedByDestroyingItsComponentLeavesTheFileLoadable) {
    AddBundle("A");
    LoadConfig();
    Recorder caller = Caller("x");
    Loader().AsyncLoad(N("A"), caller.finish(), caller.error());
    engine::Engine::DestroyImmediate(&Loader().sceneObject());
    LoadFrame();
    LogCapture log;
    ASSERT_NE(Loader().Load(N("A")), nullptr);
    EXPECT_TRUE(log.messages().empty()) << log.messages().front();
}

TEST_F(RESLoadTest, TheSameCallerAskingTwiceIsToldOnce) {
    AddBundle("A");
    LoadConfig();
    Recorder caller = Caller("x");
    Loader().AsyncLoad(N("A"), caller.finish(), caller.error());
    Loader().AsyncLoad(N("A"), caller.finish(), caller.error());
    FramesUntil([&] { return !Loader().PendingRequest(N("A")); });
    EXPECT_EQ(Events(), (std::vector<std::string>{"x finish A", "script A entry"}));
}

// With three slots a fourth name waits; when a name is delivered the fourth starts
// before that name's callbacks run.
TEST_F(RESLoadTest, AFourthNameWaitsForAFreeSlot) {
    for (const char* base : {"n1", "n2", "n3", "n4"})
        AddBundle(base);
    LoadConfig();
    std::vector<std::string> seenAtFirstCallback;
    bool firstCallback = true;
    auto finish = AssetLoadHandler::OnLoadFinish([&](std::shared_ptr<AssetInfo> entry) {
        if (!firstCallback)
            return;
        firstCallback = false;
        seenAtFirstCallback.push_back(entry->bundleName());
        seenAtFirstCallback.push_back(std::to_string(Loader().curLoadNum()));
        seenAtFirstCallback.push_back(std::to_string(Loader().waitLoads().size()));
    });
    for (const char* base : {"n1", "n2", "n3", "n4"})
        Loader().AsyncLoad(N(base), finish, {});
    EXPECT_EQ(Loader().curLoadNum(), 3);
    EXPECT_EQ(Loader().waitLoads(), std::deque<std::string>{N("n4")});

    FramesUntil([&] { return !firstCallback; });
    ASSERT_EQ(seenAtFirstCallback.size(), 3u);
    EXPECT_NE(seenAtFirstCallback[0], N("n4"));
    EXPECT_EQ(seenAtFirstCallback[1], "3");  // the delivered slot is taken by n4 already
    EXPECT_EQ(seenAtFirstCallback[2], "0");
    FramesUntil([&] { return Loader().curLoadNum() == 0; });
    for (const char* base : {"n1", "n2", "n3", "n4"})
        EXPECT_NE(Cached(N(base)), nullptr) << base;
}

TEST_F(RESLoadTest, RaisingMaxLoadFillsTheExtraSlotsOnLaterSteps) {
    for (const char* base : {"m1", "m2", "m3"})
        AddBundle(base);
    LoadConfig();
    RESLoad::MAX_LOAD = 1;
    Recorder caller = Caller("x");
    Loader().AsyncLoad(N("m1"), caller.finish(), caller.error());
    Loader().AsyncLoad(N("m2"), caller.finish(), caller.error());
    EXPECT_EQ(Loader().curLoadNum(), 1);
    RESLoad::MAX_LOAD = 3;
    Loader().AsyncLoad(N("m3"), caller.finish(), caller.error());
    EXPECT_EQ(Loader().curLoadNum(), 2);  // one start per step
    EXPECT_EQ(Loader().waitLoads().size(), 1u);
    FramesUntil([&] { return Loader().curLoadNum() == 0; });
    EXPECT_TRUE(Loader().waitLoads().empty());
    EXPECT_EQ(events_.size(), 6u);  // three finish callbacks, three script callbacks
}

TEST_F(RESLoadTest, UnconfiguredNameDeliversItsErrorInsideTheCall) {
    LoadConfig();
    LogCapture log;
    Recorder caller = Caller("x");
    EXPECT_EQ(Loader().AsyncLoad(N("ghost"), caller.finish(), caller.error()), nullptr);
    EXPECT_EQ(Events(), (std::vector<std::string>{"x error ghost", "script ghost null"}));
    EXPECT_TRUE(Logged(log, "AsyncLoad Error . Can not find asset name is :" + N("ghost")));
    EXPECT_EQ(Loader().curLoadNum(), 0);
    EXPECT_EQ(Loader().PendingRequest(N("ghost")), nullptr);
}

TEST_F(RESLoadTest, MissingMainFileDeliversTheErrorAndCachesNothing) {
    AddBundle("lost", {}, false, false);
    LoadConfig();
    Recorder caller = Caller("x");
    Loader().AsyncLoad(N("lost"), caller.finish(), caller.error());
    FramesUntil([&] { return !Loader().PendingRequest(N("lost")); });
    EXPECT_EQ(Events(), (std::vector<std::string>{"x error lost", "script lost null"}));
    EXPECT_EQ(Cached(N("lost")), nullptr);
}

// A synchronous load of a configured name whose file is missing answers null and caches
// nothing, so the next load finds the file once it is there.
TEST_F(RESLoadTest, SyncLoadOfAMissingFileAnswersNullAndRetriesLater) {
    AddBundle("later", {}, false, false);
    LoadConfig();
    LogCapture log;
    EXPECT_EQ(Loader().Load(N("later")), nullptr);
    EXPECT_EQ(Cached(N("later")), nullptr);
    EXPECT_EQ(Loader().Load(N("later")), nullptr);
    const auto errors = log.At(engine::LogSeverity::Error);
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.back().find(N("later")), std::string::npos) << errors.back();

    AddBundle("later");  // the file arrives
    std::shared_ptr<AssetInfo> entry = Loader().Load(N("later"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(Text(entry), "later");
    EXPECT_EQ(Cached(N("later")), entry);
}

// A configuration entry whose file lies outside the game's directory is refused by both
// loaders, whether it gets out through "..", as an absolute path or through a symbolic
// link inside the directory; a bundle file really lies there, so a followed path would load.
TEST_F(RESLoadTest, BundleFilesOutsideTheDataDirectoryAreRefused) {
    const fs::path outside = TestBaseDir() / ("outside-" + prefix_);
    fs::create_directories(outside);
    engine::BundleWriter writer;
    writer.Add("stolen", "TextAsset", std::string_view("stolen"));
    ASSERT_EQ(writer.WriteToFile((outside / "x.ab").string()), "");
    const fs::path link = TestDataDirs().persistentRoot / prefix_ / "link";
    fs::create_directories(link.parent_path());
    fs::create_directory_symlink(outside, link);

    const struct {
        const char* what;
        std::string abName;
    } cases[] = {
        {"parent steps", "../../" + outside.filename().string() + "/x.ab"},
        {"parent steps after a folder",
         prefix_ + "/../../../" + outside.filename().string() + "/x.ab"},
        {"absolute path", (outside / "x.ab").string()},
        {"symbolic link out", prefix_ + "/link/x.ab"},
    };
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string base = "out" + std::to_string(row++);
        bundles_ = {{N(base), {{"abName", c.abName}, {"isPackage", false}}}};
        for (Mode mode : {Mode::Sync, Mode::Async}) {
            LogCapture log;
            LoadConfig();
            std::shared_ptr<AssetInfo> entry;
            if (mode == Mode::Sync) {
                entry = Loader().Load(N(base));
            } else {
                Recorder caller = Caller("x");
                Loader().AsyncLoad(N(base), caller.finish(), caller.error());
                FramesUntil([&] { return !Loader().PendingRequest(N(base)); });
                entry = Cached(N(base));
            }
            EXPECT_EQ(entry, nullptr);
            EXPECT_EQ(Cached(N(base)), nullptr);
            bool refusalLogged = false;
            for (const std::string& error : log.At(engine::LogSeverity::Error))
                refusalLogged = refusalLogged || error.find(c.abName) != std::string::npos;
            EXPECT_TRUE(refusalLogged) << ::testing::PrintToString(log.messages());
        }
    }
}

TEST_F(RESLoadTest, CachedNameIsAnsweredBeforeAsyncLoadReturns) {
    AddBundle("A");
    LoadConfig();
    std::shared_ptr<AssetInfo> a = Loader().Load(N("A"));
    Recorder caller = Caller("x");
    EXPECT_EQ(Loader().AsyncLoad(N("A"), caller.finish(), caller.error()), a);
    EXPECT_EQ(Events(), (std::vector<std::string>{"x finish A", "script A entry"}));

    events_.clear();
    LogCapture log;
    auto throwing = AssetLoadHandler::OnLoadFinish(
        [](std::shared_ptr<AssetInfo>) { throw std::runtime_error("boom"); });
    EXPECT_EQ(Loader().AsyncLoad(N("A"), throwing, {}), a);
    EXPECT_EQ(Events(), (std::vector<std::string>{"script A entry"}));
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].severity, engine::LogSeverity::Error);
    EXPECT_NE(log.entries()[0].message.find("boom"), std::string::npos);
}

TEST_F(RESLoadTest, AsyncLoadWithoutCallbackOrScriptMarkIsRefused) {
    AddBundle("A");
    LoadConfig();
    LogCapture log;
    EXPECT_EQ(Loader().AsyncLoad(N("A"), {}, {}), nullptr);
    EXPECT_EQ(log.messages(), std::vector<std::string>{"没有传入回调监听函数"});
    EXPECT_EQ(Loader().PendingRequest(N("A")), nullptr);
    EXPECT_EQ(Loader().curLoadNum(), 0);
}

TEST_F(RESLoadTest, ScriptRequestsReachOnlyTheGlobalCallback) {
    AddBundle("A");
    LoadConfig();
    EXPECT_EQ(Loader().LuaAsyncLoad(N("A")), nullptr);
    EXPECT_TRUE(events_.empty());
    FramesUntil([&] { return !Loader().PendingRequest(N("A")); });
    EXPECT_EQ(Events(), std::vector<std::string>{"script A entry"});

    events_.clear();
    EXPECT_EQ(Loader().LuaAsyncLoad(N("A")), Cached(N("A")));
    EXPECT_EQ(Events(), std::vector<std::string>{"script A entry"});
}

TEST_F(RESLoadTest, RemovedCallerIsNotToldButTheBundleStillLoads) {
    AddBundle("A");
    LoadConfig();
    Recorder leaving = Caller("leaving");
    Recorder staying = Caller("staying");
    Loader().AsyncLoad(N("A"), leaving.finish(), leaving.error());
    Loader().AsyncLoad(N("A"), staying.finish(), staying.error());
    Loader().RemoveAsyncLoad(N("A"), leaving.finish(), leaving.error());
    FramesUntil([&] { return !Loader().PendingRequest(N("A")); });
    EXPECT_EQ(Events(), (std::vector<std::string>{"staying finish A", "script A entry"}));
    EXPECT_NE(Cached(N("A")), nullptr);
}

TEST_F(RESLoadTest, AThrowingCallbackDoesNotStopTheOthers) {
    AddBundle("A");
    LoadConfig();
    auto throwing = AssetLoadHandler::OnLoadFinish(
        [](std::shared_ptr<AssetInfo>) { throw std::runtime_error("bad caller"); });
    Recorder after = Caller("after");
    Loader().AsyncLoad(N("A"), throwing, {});
    Loader().AsyncLoad(N("A"), after.finish(), after.error());
    LogCapture log;
    FramesUntil([&] { return !Loader().PendingRequest(N("A")); });
    EXPECT_EQ(Events(), (std::vector<std::string>{"after finish A", "script A entry"}));
    bool named = false;
    for (const LogEntry& entry : log.entries())
        named = named || (entry.severity == engine::LogSeverity::Error &&
                          entry.message.find("AssetLoadHandler.Excute") != std::string::npos &&
                          entry.message.find("bad caller") != std::string::npos);
    EXPECT_TRUE(named);
}

}  // namespace
}  // namespace Tessel::testing
