// The asset subsystem as scripts see it: real bundle files and a real resource
// configuration, driven from Lua through the script host.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "assets/AudioManager.h"
#include "assets/RESLoad.h"
#include "core/LuaManager.h"
#include "platform/engine/SceneObject.h"
#include "platform/script/ClassInfo.h"
#include "platform/script/FileLoader.h"
#include "tests/assets_swap/SwapFixture.h"
#include "tests/host/HostTest.h"

namespace Tessel::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class AssetBindingsTest : public SwapTest {
  protected:
    void SetUp() override {
        SwapTest::SetUp();
        scripts_ = std::make_shared<TestScriptLoader>();
        scripts_->files[LuaManager::kEntryScript] = kPlainLaunch;
        script::FileLoader::Install(scripts_);
        host_ = engine::SceneObject::Create("LuaManager")->AddComponent<LuaManager>();
        Frame();
        ASSERT_NE(host_->lua(), nullptr) << ::testing::PrintToString(log_.messages());
        // Scripts name this test's bundles P .. base, as N(base) does.
        Run("P = '" + prefix_ + ".'; RES = Tessel.RESLoad.Instance");
    }
    void TearDown() override {
        SwapTest::TearDown();
        script::FileLoader::Install(nullptr);
        RESLoad::EDITOR_SUE_AB = false;
    }

    void Run(const std::string& source) { RunLua(host_, source); }
    template <class T>
    T Global(const std::string& name) {
        return LuaGlobal<T>(host_, name);
    }
    // The message of the error that `source` raises ("" when it raises none).
    std::string ErrorOf(const std::string& source) { return LuaErrorOf(host_, source); }
    void LoadFramesUntil(const std::string& global) {
        FramesUntil([&] { return Global<bool>(global); });
        ASSERT_TRUE(Global<bool>(global)) << ::testing::PrintToString(log_.messages());
    }

    std::shared_ptr<TestScriptLoader> scripts_;
    LuaManager* host_ = nullptr;
    LogCapture log_;
};

TEST_F(AssetBindingsTest, ClassesAreBoundWithTheirBases) {
    const std::pair<const char*, const char*> cases[] = {
        {"Tessel.RESLoad", "Tessel.SingletonComponent_Tessel_RESLoad"},
        {"Tessel.SingletonComponent_Tessel_RESLoad", "Engine.Component"},
        {"Tessel.AudioManager", "Tessel.SingletonComponent_Tessel_AudioManager"},
        {"Tessel.SingletonComponent_Tessel_AudioManager", "Engine.Component"},
        {"Tessel.ResourceCacheManager", "Tessel.Singleton_Tessel_ResourceCacheManager"},
        {"Tessel.FacetChaneResorce", "Engine.Component"},
        {"Tessel.FacetChangeImage", "Tessel.FacetChaneResorce"},
        {"Tessel.FacetChangeRawImage", "Tessel.FacetChaneResorce"},
        {"Tessel.AudioPlayer", "Tessel.FacetChaneResorce"},
        {"Engine.AssetBundle", "Engine.Object"},
        {"Engine.AssetBundleRequest", "Engine.AsyncOperation"},
        {"Engine.AssetBundleCreateRequest", "Engine.AsyncOperation"},
        {"Engine.Asset", "Engine.Object"},
        {"Engine.Texture", "Engine.Asset"},
        {"Engine.Texture2D", "Engine.Texture"},
        {"Engine.RenderTexture", "Engine.Texture"},
        {"Engine.Sprite", "Engine.Asset"},
        {"Engine.AudioClip", "Engine.Asset"},
        {"Engine.TextAsset", "Engine.Asset"},
        {"Engine.AudioSource", "Engine.Component"},
        {"Engine.UI.Image", "Engine.Component"},
        {"Engine.UI.RawImage", "Engine.Component"},
    };
    for (const auto& [name, base] : cases) {
        const script::detail::ClassInfo* info = host_->lua()->classes().FindByName(name);
        ASSERT_NE(info, nullptr) << name;
        ASSERT_NE(info->Base(), nullptr) << name;
        EXPECT_EQ(info->Base()->name, base) << name;
    }
    Run(R"(
        audioBefore = Tessel.SingletonComponent_Tessel_AudioManager.Exists
        sameLoader = Tessel.SingletonComponent_Tessel_RESLoad.Instance == RES
        sameCache = rawequal(Tessel.Singleton_Tessel_ResourceCacheManager.Instance,
                             Tessel.ResourceCacheManager.Instance)
    )");
    engine::SceneObject::Create("AudioManager")->AddComponent<AudioManager>();
    Run("audioAfter = Tessel.AudioManager.Exists");
    EXPECT_FALSE(Global<bool>("audioBefore"));
    EXPECT_TRUE(Global<bool>("sameLoader"));
    EXPECT_TRUE(Global<bool>("sameCache"));
    EXPECT_TRUE(Global<bool>("audioAfter"));
}

TEST_F(AssetBindingsTest, SynchronousLoadGivesTheEntryWithItsDependencyHeld) {
    AddBundle("B");
    AddBundle("A", {"B"});
    AddBundle("Unwritten", {}, false, false);
    LoadConfig();
    Run(R"(
        a = RES:Load(P .. 'A')
        unwritten = RES:Load(P .. 'Unwritten') == nil and RES:Load(P .. 'Unwritten') == nil
        name, text, objects = a.bundleName, a.asset.text, #a.assetList
        fresh = a:GetRetainCount()
        a:Retain() a:Retain() a:Release()
        held = a:GetRetainCount()
        b = Tessel.ResourceCacheManager.Instance:GetAssetByName(P .. 'B')
        dependency = b:GetRetainCount()
        same = rawequal(RES:Load(P .. 'A'), a)
        lines = Tessel.ResourceCacheManager.Instance:RetainCout()
        missing = RES:Load(P .. 'Nowhere')
    )");
    EXPECT_EQ(Global<std::string>("name"), N("A"));
    EXPECT_EQ(Global<std::string>("text"), "A");
    EXPECT_EQ(Global<int>("objects"), 1);
    EXPECT_EQ(Global<int>("fresh"), 0);
    EXPECT_EQ(Global<int>("held"), 1);
    EXPECT_EQ(Global<int>("dependency"), 1);
    EXPECT_TRUE(Global<bool>("same"));
    EXPECT_THAT(Global<std::string>("lines"), HasSubstr(N("B") + "  1\n" + N("A") + "  1\n"));
    EXPECT_TRUE(host_->lua()->GetGlobal("missing").isNil());
    EXPECT_TRUE(Global<bool>("unwritten"));  // a configured bundle without its file
    EXPECT_TRUE(Logged(log_, "Load Error . Can not find asset name is :" + N("Nowhere")));
}

TEST_F(AssetBindingsTest, CheckSweepsReleasedEntriesWhileScriptsStillHoldThem) {
    AddBundle("B");
    AddBundle("A", {"B"});
    LoadConfig();
    Run(R"(
        cache = Tessel.ResourceCacheManager.Instance
        a = RES:Load(P .. 'A')
        a:Retain()
        cache:Check()
        kept = cache:GetAssetByName(P .. 'A') ~= nil
    )");
    const std::weak_ptr<AssetInfo> entry = Cached(N("A"));
    Run(R"(
        a:Release()
        a:Release()  -- one too many: floored at zero
        cache:Check()
        goneA = cache:GetAssetByName(P .. 'A') == nil
        goneB = cache:GetAssetByName(P .. 'B') == nil
        -- the script's entry outlives the cache's: still readable, now empty
        name, bundle, count = a.bundleName, a.assetBundle, a:GetRetainCount()
        contains = a:Contains('A')
    )");
    EXPECT_TRUE(Global<bool>("kept"));
    EXPECT_TRUE(Global<bool>("goneA"));
    EXPECT_TRUE(Global<bool>("goneB"));
    EXPECT_EQ(Global<std::string>("name"), N("A"));
    EXPECT_TRUE(host_->lua()->GetGlobal("bundle").isNil());
    EXPECT_EQ(Global<int>("count"), 0);
    EXPECT_FALSE(Global<bool>("contains"));
    EXPECT_TRUE(Logged(log_, "assetInfo retainCount <=0"));
    EXPECT_FALSE(entry.expired());
    // The script's reference was the last one: collecting it frees the entry.
    Run("a = nil; collectgarbage(); collectgarbage()");
    EXPECT_TRUE(entry.expired());
}

TEST_F(AssetBindingsTest, AsyncLoadTellsTheScriptsFinishCallbackAndTheGlobalCallback) {
    AddBundle("B");
    AddBundle("A", {"B"});
    LoadConfig();
    Run(R"(
        told, global = {}, {}
        listener = {}
        function listener:OnLoaded(name, entry)
            global[#global + 1] = {self = self, name = name, entry = entry}
        end
        RES:SetAsyncLoadCallback(listener.OnLoaded, listener)
        local function finish(entry) told[#told + 1] = entry end
        first = RES:AsyncLoad(P .. 'A', finish, nil)
        RES:AsyncLoad(P .. 'A', finish)  -- the same caller asking again is told once
        done = false
        RES:AsyncLoad(P .. 'A', function(entry) done = true end)
    )");
    EXPECT_TRUE(host_->lua()->GetGlobal("first").isNil());
    LoadFramesUntil("done");
    Run(R"(
        toldCount, toldName = #told, told[1].bundleName
        globalCount, globalSelf = #global, rawequal(global[1].self, listener)
        globalName, globalSame = global[1].name, rawequal(global[1].entry, told[1])
        dependency = Tessel.ResourceCacheManager.Instance:GetAssetByName(P .. 'B'):GetRetainCount()
        -- cached now: told inside the call, which returns the entry
        told2 = nil
        again = RES:AsyncLoad(P .. 'A', function(entry) told2 = entry end)
        cachedPath = rawequal(again, told2) and rawequal(again, told[1]) and #global == 2
    )");
    EXPECT_EQ(Global<int>("toldCount"), 1);
    EXPECT_EQ(Global<std::string>("toldName"), N("A"));
    EXPECT_EQ(Global<int>("globalCount"), 1);
    EXPECT_TRUE(Global<bool>("globalSelf"));
    EXPECT_EQ(Global<std::string>("globalName"), N("A"));
    EXPECT_TRUE(Global<bool>("globalSame"));
    EXPECT_EQ(Global<int>("dependency"), 1);
    EXPECT_TRUE(Global<bool>("cachedPath"));
}

TEST_F(AssetBindingsTest, FailuresReachErrorCallbacksAndTheGlobalCallbackGetsNil) {
    LoadConfig();
    Run(R"(
        errors, results = {}, {}
        RES:SetAsyncLoadCallback(function(name, entry)
            results[#results + 1] = {name = name, isNil = entry == nil}
        end)
        onError = Tessel.AssetLoadHandler.OnLoadError(function(name) errors[#errors + 1] = name end)
        RES:AsyncLoad(P .. 'Nowhere', function() end, onError)
        errorName, resultName, resultNil = errors[1], results[1].name, results[1].isNil
        -- without a finish callback nothing is queued, unless it is a script request
        none = RES:AsyncLoad(P .. 'Nowhere', nil, onError)
        scriptRequest = RES:LuaAsyncLoad(P .. 'Nowhere')
        count = #results
    )");
    EXPECT_EQ(Global<std::string>("errorName"), N("Nowhere"));
    EXPECT_EQ(Global<std::string>("resultName"), N("Nowhere"));
    EXPECT_TRUE(Global<bool>("resultNil"));
    EXPECT_TRUE(Logged(log_, "没有传入回调监听函数"));
    EXPECT_EQ(Global<int>("count"), 2);
}

TEST_F(AssetBindingsTest, AFailingGlobalCallbackIsLoggedAndLoadingGoesOn) {
    AddBundle("A");
    AddBundle("C");
    LoadConfig();
    Run(R"(
        calls = 0
        RES:SetAsyncLoadCallback(function(name) calls = calls + 1; error('script broke on ' .. name) end)
        RES:LuaAsyncLoad(P .. 'A')
        RES:LuaAsyncLoad(P .. 'C')
    )");
    FramesUntil([&] { return Global<int>("calls") == 2; });
    EXPECT_EQ(Global<int>("calls"), 2);
    EXPECT_TRUE(Cached(N("A")) && Cached(N("C")));
    int exceptions = 0;
    for (const LogEntry& entry : log_.entries())
        exceptions += entry.severity == engine::LogSeverity::Exception &&
                      entry.message.find("script broke on") != std::string::npos;
    EXPECT_EQ(exceptions, 2);

    // Clearing the callback: later results reach no script.
    AddBundle("D");
    LoadConfig();
    Run("RES:SetAsyncLoadCallback(nil); RES:LuaAsyncLoad(P .. 'D')");
    FramesUntil([&] { return Cached(N("D")) != nullptr; });
    EXPECT_EQ(Global<int>("calls"), 2);
}

TEST_F(AssetBindingsTest, TheGlobalCallbackIsInertOnceTheHostHasClosed) {
    AddBundle("A");
    LoadConfig();
    Run("RES:SetAsyncLoadCallback(function() error('must not run') end)");
    host_->Close();
    bool finished = false;
    Loader().AsyncLoad(N("A"), [&](std::shared_ptr<AssetInfo>) { finished = true; }, {});
    FramesUntil([&] { return finished; });
    EXPECT_TRUE(finished);
    for (const LogEntry& entry : log_.entries())
        EXPECT_NE(entry.severity, engine::LogSeverity::Exception) << entry.message;
}

TEST_F(AssetBindingsTest, RemoveAsyncLoadWithdrawsTheSameScriptFunction) {
    AddBundle("A");
    LoadConfig();
    Run(R"(
        told = 0
        function finish() told = told + 1 end
        RES:AsyncLoad(P .. 'A', finish)
        RES:RemoveAsyncLoad(P .. 'A', finish)
        RES:AsyncLoad(P .. 'A', function() done = true end)
    )");
    LoadFramesUntil("done");
    EXPECT_EQ(Global<int>("told"), 0);
    EXPECT_TRUE(Cached(N("A")));
}

TEST_F(AssetBindingsTest, HandlersAndRequestsMadeByScripts) {
    AddBundle("A");
    LoadConfig();
    Run(R"(
        receiver = {}
        function receiver:Finish(entry) self.entry = entry end
        local finish = Tessel.AssetLoadHandler.OnLoadFinish(receiver.Finish, receiver)
        request = Tessel.AssetLoadRequest.New('A')
        h1 = request:addHanlder(finish, nil)
        h2 = request:addHanlder(Tessel.AssetLoadHandler.OnLoadFinish(receiver.Finish, receiver), nil)
        reused = rawequal(h1, h2)
        equals = h1:EqualsHandler(finish, nil)
        entry = RES:Load(P .. 'A')
        request:Finish(P .. 'A', entry)
        delivered = rawequal(receiver.entry, entry)
        disposed, handlerName = h1.IsDispose, h1.assetName

        errors = {}
        handler = Tessel.AssetLoadHandler.New('B', nil, function(name) errors[#errors + 1] = name end)
        handler:ExcuteError('B')
        handler:Excute(entry)  -- no finish callback: nothing happens
        errorName = errors[1]
    )");
    EXPECT_TRUE(Global<bool>("reused"));
    EXPECT_TRUE(Global<bool>("equals"));
    EXPECT_TRUE(Global<bool>("delivered"));
    EXPECT_TRUE(Global<bool>("disposed"));
    EXPECT_EQ(Global<std::string>("handlerName"), "A");
    EXPECT_EQ(Global<std::string>("errorName"), "B");
}

TEST_F(AssetBindingsTest, PolledLoaderAndBundleRequestsFromScripts) {
    AddBundle("B");
    AddBundle("A", {"B"});
    LoadConfig();
    Run(R"(
        loader = Tessel.AssetsAsyncLoader.New()
        loader:Load(P .. 'A')
        function poll() done = loader:checkDone() end
    )");
    FramesUntil([&] {
        Run("poll()");
        return Global<bool>("done");
    });
    Run(R"(
        loadedName = loader.asset.bundleName
        request = Tessel.AssetRequest.New()
        request.Name = 'by hand'
        request.asc = Engine.AssetBundle.LoadFromFileAsync(loader.asset.assetBundle.path)
        requestName = request.Name
    )");
    EXPECT_EQ(Global<std::string>("loadedName"), N("A"));
    EXPECT_EQ(Global<std::string>("requestName"), "by hand");
    // The same file is loaded already: the request ends without a bundle.
    FramesUntil([&] {
        Run("finished = request.asc.isDone");
        return Global<bool>("finished");
    });
    Run("noBundle = request.asc.assetBundle == nil; loader:Dispose()");
    EXPECT_TRUE(Global<bool>("noBundle"));
}

TEST_F(AssetBindingsTest, AssetLookupsByScriptType) {
    engine::BundleWriter writer;
    writer.Add("picture", "Texture2D", Png(4, 2));
    writer.Add("note", "TextAsset", std::string_view("hello"));
    AddWritten("Mixed", writer);
    LoadConfig();
    Run(R"(
        e = RES:Load(P .. 'Mixed')
        texture = e:LoadAsset('picture', Engine.Texture2D)
        width, height = texture.width, texture.height
        asSprite = e:LoadAsset('picture', Engine.Sprite)
        byName = e:FindAsset('note', 'Engine.TextAsset').text
        baseTypeMisses = e:FindAsset('picture', Engine.Texture) == nil
        anyType = e:FindAsset('picture', Engine.Object) == texture
        request = e:LoadAssetAsync('note')
        StartCoroutine(function()
            Yield(e:LoadAssetAsync('picture', Engine.Texture2D))
            waited = true
        end)
    )");
    EXPECT_EQ(Global<int>("width"), 4);
    EXPECT_EQ(Global<int>("height"), 2);
    EXPECT_TRUE(host_->lua()->GetGlobal("asSprite").isNil());
    EXPECT_EQ(Global<std::string>("byName"), "hello");
    EXPECT_TRUE(Global<bool>("baseTypeMisses"));
    EXPECT_TRUE(Global<bool>("anyType"));
    FramesUntil([&] {
        Run("ready = request.isDone");
        return Global<bool>("ready");
    });
    Run("asyncText = request.asset.text");
    EXPECT_EQ(Global<std::string>("asyncText"), "hello");
    LoadFramesUntil("waited");
    EXPECT_THAT(ErrorOf("e:LoadAsset('picture', 'Engine.Nothing')"),
                HasSubstr("not an asset type: Engine.Nothing"));
}

TEST_F(AssetBindingsTest, EngineAssetTypesFromScripts) {
    engine::BundleWriter writer;
    writer.Add("picture", "Texture2D", Png(4, 2));
    writer.Add("note", "TextAsset", std::string_view("hello"));
    AddWritten("Mixed", writer);
    LoadConfig();
    const std::string path = (TestDataDirs().persistentRoot / prefix_ / "Mixed.ab").string();
    Run("path = '" + path + "'");
    Run(R"(
        bundle = Engine.AssetBundle.LoadFromFile(path)
        names = table.concat(bundle:GetAllAssetNames(), ',')
        hasNote, hasOther = bundle:Contains('note'), bundle:Contains('other')
        textures = #bundle:LoadAllAssets(Engine.Texture2D)
        everything = #bundle:LoadAllAssets()
        picture = bundle:LoadAsset('picture')
        pictureName = picture.name
        sprite = Engine.Sprite.Create(picture, Engine.Rect.New(0, 0, 2, 2), {x = 0.5, y = 0.5})
        spriteSize, spritePivot = sprite.rect.width, sprite.pivot.y
        bundle:Unload(true)
        pictureGone = not pcall(function() return picture.width end)

        made = Engine.Texture2D.New(3, 5)
        madeSize, readable = made.width * made.height, made.isReadable
        target = Engine.RenderTexture.New(64, 32, 24)
        depth = target.depth
        target.depth = 16
        created = target:Create() and target:IsCreated()
        target:Release()
        released = not target:IsCreated()
    )");
    EXPECT_EQ(Global<std::string>("names"), "picture,note");
    EXPECT_TRUE(Global<bool>("hasNote"));
    EXPECT_FALSE(Global<bool>("hasOther"));
    EXPECT_EQ(Global<int>("textures"), 1);
    EXPECT_EQ(Global<int>("everything"), 2);
    EXPECT_EQ(Global<std::string>("pictureName"), "picture");
    EXPECT_EQ(Global<float>("spriteSize"), 2.f);
    EXPECT_EQ(Global<float>("spritePivot"), 0.5f);
    EXPECT_TRUE(Global<bool>("pictureGone"));
    EXPECT_EQ(Global<int>("madeSize"), 15);
    EXPECT_TRUE(Global<bool>("readable"));
    EXPECT_EQ(Global<int>("depth"), 24);
    EXPECT_TRUE(Global<bool>("created"));
    EXPECT_TRUE(Global<bool>("released"));
    EXPECT_THAT(ErrorOf("Engine.RenderTexture.New(0, 4)"), Not(::testing::IsEmpty()));
    EXPECT_THAT(ErrorOf("Engine.Sprite.Create(made, Engine.Rect.New(0, 0, 9, 9), {x = 0, y = 0})"),
                Not(::testing::IsEmpty()));
}

TEST_F(AssetBindingsTest, ImageSwapShowsTheBundlesTexture) {
    AddTextureBundle("Pic", 8, 4);
    LoadConfig();
    Run(R"(
        object = Engine.SceneObject.New('Icon')
        image = object:AddComponent(Engine.UI.Image)
        swap = object:AddComponent(Tessel.FacetChangeImage)
        swap:Set('ignored')
        swap:AsyncLoad(P .. 'Pic')
        function shown() return image.sprite ~= nil end
    )");
    FramesUntil([&] {
        Run("isShown = shown()");
        return Global<bool>("isShown");
    });
    Run(R"(
        sprite = image.sprite
        width, height = sprite.texture.width, sprite.rect.height
        pivotX = sprite.pivot.x
        held = Tessel.ResourceCacheManager.Instance:GetAssetByName(P .. 'Pic'):GetRetainCount()
    )");
    EXPECT_EQ(Global<int>("width"), 8);
    EXPECT_EQ(Global<int>("height"), 4);
    EXPECT_EQ(Global<float>("pivotX"), 0.f);
    EXPECT_EQ(Global<int>("held"), 1);
}

TEST_F(AssetBindingsTest, AudioManagerPlaysASoundFromScripts) {
    AddClipBundle("Beep", 500);
    LoadConfig();
    engine::SceneObject::Create("AudioManager")->AddComponent<AudioManager>();
    Run(R"(
        audio = Tessel.AudioManager.Instance
        audio:SetSoulVolume(2)
        volume = audio:GetSoulVolume()
        audio:PlaySoul(P .. 'Beep')
    )");
    EXPECT_EQ(Global<float>("volume"), 1.f);
    FramesUntil([] {
        auto players = AudioManager::Instance()->soulPlayers();
        return !players.empty() && players[0]->GetAudioSource()->isPlaying();
    });
    Run(R"(
        player = Engine.SceneObject.Find('soul_0'):GetComponent(Tessel.AudioPlayer)
        source = player:GetAudioSource()
        playing, length, bundle = source.isPlaying, source.clip.length, player:GetBundleName()
        loading = player:IsLoading()
        source:Stop()
        stopped = not source.isPlaying
        extra = audio:CreateAudioSource('extra')
        extraSource = extra:GetAudioSource() == Engine.SceneObject.Find('extra'):GetComponent(Engine.AudioSource)
    )");
    EXPECT_TRUE(Global<bool>("playing"));
    EXPECT_FLOAT_EQ(Global<float>("length"), 0.5f);
    EXPECT_EQ(Global<std::string>("bundle"), N("Beep"));
    EXPECT_FALSE(Global<bool>("loading"));
    EXPECT_TRUE(Global<bool>("stopped"));
    EXPECT_TRUE(Global<bool>("extraSource"));
}

TEST_F(AssetBindingsTest, WritableMembersReachTheFramework) {
    AddBundle("A");
    LoadConfig();
    Run(R"(
        Tessel.RESLoad.MAX_LOAD = 5
        Tessel.RESLoad.EDITOR_SUE_AB = true
        function onScene() end
        RES.LoadScendFinishHandler = onScene
        finishSame = RES.LoadScendFinishHandler == onScene
        RES.LoadScendProgressHandler = onScene
        RES.LoadScendProgressHandler = nil
        progressCleared = RES.LoadScendProgressHandler == nil
        e = RES:Load(P .. 'A')
        e.assetBundle = nil
        path = Tessel.RESLoad.GetPath('x/y')
        constants = {Tessel.ResourceType.BYTES, Tessel.ResourceType.TEXT, Tessel.ResourceType.AUDIO,
                     Tessel.ResourceType.GAMEOBJCT, Tessel.ResourceType.SHADER,
                     Tessel.ResourceType.TEXTURE, Tessel.ResourceType.TEXTURE_ATLAS}
        constantText = table.concat(constants, ',')
        internal = Tessel.AssetManager.PackageInternalResConfig
    )");
    EXPECT_EQ(RESLoad::MAX_LOAD, 5);
    EXPECT_TRUE(RESLoad::EDITOR_SUE_AB);
    EXPECT_TRUE(Global<bool>("finishSame"));
    EXPECT_TRUE(RESLoad::Instance()->LoadScendFinishHandler.IsAlive());
    EXPECT_TRUE(Global<bool>("progressCleared"));
    EXPECT_FALSE(RESLoad::Instance()->LoadScendProgressHandler.IsAlive());
    EXPECT_EQ(Cached(N("A"))->assetBundle(), nullptr);
    EXPECT_EQ(Global<std::string>("path"), "x/y");
    EXPECT_EQ(Global<std::string>("constantText"), "1,2,3,4,5,101,102");
    EXPECT_TRUE(host_->lua()->GetGlobal("internal").isNil());
}

TEST_F(AssetBindingsTest, ReadOnlyMembersAndWrongArgumentsRaiseErrors) {
    AddBundle("A");
    LoadConfig();
    Run(R"(
        e = RES:Load(P .. 'A')
        handler = Tessel.AssetLoadHandler.New('A', nil, nil)
        request = Tessel.AssetLoadRequest.New('A')
        loader = Tessel.AssetsAsyncLoader.New()
    )");
    struct Case {
        const char* source;
        const char* error;
    };
    const Case cases[] = {
        {"e.bundleName = 'x'", "cannot write read-only member Tessel.AssetInfo.bundleName"},
        {"e.asset = nil", "cannot write read-only member Tessel.AssetInfo.asset"},
        {"e.assetList = {}", "cannot write read-only member Tessel.AssetInfo.assetList"},
        {"handler.assetName = 'x'",
         "cannot write read-only member Tessel.AssetLoadHandler.assetName"},
        {"handler.IsDispose = true",
         "cannot write read-only member Tessel.AssetLoadHandler.IsDispose"},
        {"request.assetName = 'x'",
         "cannot write read-only member Tessel.AssetLoadRequest.assetName"},
        {"loader.asset = e", "cannot write read-only member Tessel.AssetsAsyncLoader.asset"},
        {"Tessel.ResourceType.BYTES = 9", "cannot write read-only member"},
        {"Tessel.AssetManager.PackageInternalResConfig = 1", "cannot write read-only member"},
        {"Tessel.RESLoad.Instance = nil", "cannot write read-only member"},
        {"Tessel.ResourceCacheManager.Exists = false", "cannot write read-only member"},
        {"RES:Load({})", "invalid arguments to method: Tessel.RESLoad.Load"},
        {"RES.Load(P .. 'A')", "invalid arguments to method: Tessel.RESLoad.Load"},
        {"RES:AsyncLoad(P .. 'A', 5)", "invalid arguments to method: Tessel.RESLoad.AsyncLoad"},
        {"e:Retain(1)", "invalid arguments to method: Tessel.AssetInfo.Retain"},
        {"Tessel.AssetInfo.New(1, 2, 3)", "invalid arguments to ctor method: Tessel.AssetInfo.New"},
        {"Tessel.AssetLoadHandler.New()",
         "invalid arguments to ctor method: Tessel.AssetLoadHandler.New"},
        {"request:Finish('A', {})", "invalid arguments to method: Tessel.AssetLoadRequest.Finish"},
        {"Tessel.ResourceCacheManager.Instance:SetAsst(e)", "A"},
    };
    for (const Case& c : cases)
        EXPECT_THAT(ErrorOf(c.source), HasSubstr(c.error)) << c.source;
}

TEST_F(AssetBindingsTest, ScriptMadeEntriesAndCachesStandAlone) {
    Run(R"(
        cache = Tessel.ResourceCacheManager.New()
        own = Tessel.AssetInfo.New('own', nil)
        cache:SetAsst(own)
        own:Retain()
        text = cache:RetainCout()
        own:Release()
        cache:Check()
        empty = cache:RetainCout()
        globalCache = Tessel.ResourceCacheManager.Instance:GetAssetByName('own') == nil
    )");
    EXPECT_EQ(Global<std::string>("text"), "own  1\n");
    EXPECT_EQ(Global<std::string>("empty"), "");
    EXPECT_TRUE(Global<bool>("globalCache"));
}

}  // namespace
}  // namespace Tessel::testing
