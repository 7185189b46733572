#include "platform/engine/Component.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/Application.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "tests/platform/engine/EngineFixture.h"

namespace {

using engine::Component;
using engine::Engine;
using engine::SceneObject;
using engine::Weak;
using testing::ElementsAre;
using testing::IsEmpty;

std::vector<std::string> events;

// Records every lifecycle callback as "tag.Callback".
class Recorder : public Component {
  public:
    explicit Recorder(std::string tag = "r") : tag_(std::move(tag)) {}
    std::function<void()> onUpdate;

  protected:
    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override { Note("Start"); }
    void Update() override {
        Note("Update");
        if (onUpdate)
            onUpdate();
    }
    void LateUpdate() override { Note("LateUpdate"); }
    void FixedUpdate() override { Note("FixedUpdate"); }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }
    void OnApplicationQuit() override { Note("OnApplicationQuit"); }

  private:
    void Note(const char* what) { events.push_back(tag_ + "." + what); }
    std::string tag_;
};

// Only updates; counts them.
class Counter : public Component {
  public:
    int updates = 0;
    int fixedUpdates = 0;
    float lastFixedDelta = 0.f;

  protected:
    void Update() override { ++updates; }
    void FixedUpdate() override {
        ++fixedUpdates;
        lastFixedDelta = engine::Time::deltaTime();
    }
};

class Thrower : public Component {
  protected:
    void Awake() override { throw std::runtime_error("awake failed"); }
    void Update() override { throw std::runtime_error("update failed"); }
};

class ComponentTest : public enginetest::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        events.clear();
    }
};

TEST_F(ComponentTest, LifecycleRunsInOrderAcrossFrames) {
    auto* object = SceneObject::Create("o");
    object->AddComponent<Recorder>();
    EXPECT_THAT(events, ElementsAre("r.Awake", "r.OnEnable"));  // inside AddComponent
    events.clear();

    Engine::Get().Tick(0.02f);  // not started yet: no fixed update before Start
    EXPECT_THAT(events, ElementsAre("r.Start", "r.Update", "r.LateUpdate"));
    events.clear();

    Engine::Get().Tick(0.04f);
    EXPECT_THAT(events, ElementsAre("r.FixedUpdate", "r.FixedUpdate", "r.Update", "r.LateUpdate"));
    events.clear();

    Engine::Destroy(object);
    EXPECT_THAT(events, IsEmpty());
    Engine::Get().Tick(0.f);
    EXPECT_THAT(events, ElementsAre("r.Update", "r.LateUpdate", "r.OnDisable", "r.OnDestroy"));
}

TEST_F(ComponentTest, ComponentOnInactiveObjectWakesWhenActivated) {
    auto* object = SceneObject::Create("o");
    object->SetActive(false);
    auto* recorder = object->AddComponent<Recorder>();
    Tick();
    EXPECT_THAT(events, IsEmpty());
    object->SetActive(true);
    EXPECT_THAT(events, ElementsAre("r.Awake", "r.OnEnable"));
    events.clear();
    Tick();
    EXPECT_THAT(events, ElementsAre("r.Start", "r.Update", "r.LateUpdate"));

    // A component that never woke is not told it is destroyed.
    events.clear();
    auto* sleeper = SceneObject::Create("sleeper");
    sleeper->SetActive(false);
    sleeper->AddComponent<Recorder>("s");
    Engine::DestroyImmediate(sleeper);
    EXPECT_THAT(events, IsEmpty());
    EXPECT_TRUE(recorder->alive());
}

TEST_F(ComponentTest, StartWaitsUntilTheComponentIsFirstEnabled) {
    auto* object = SceneObject::Create("o");
    auto* recorder = object->AddComponent<Recorder>();
    recorder->SetEnabled(false);
    events.clear();
    Tick(2, 0.f);
    EXPECT_THAT(events, IsEmpty());
    recorder->SetEnabled(true);
    Tick(1, 0.f);
    EXPECT_THAT(events, ElementsAre("r.OnEnable", "r.Start", "r.Update", "r.LateUpdate"));
    events.clear();
    recorder->SetEnabled(false);
    Tick(1, 0.f);
    recorder->SetEnabled(true);
    Tick(1, 0.f);
    EXPECT_THAT(events, ElementsAre("r.OnDisable", "r.OnEnable", "r.Update", "r.LateUpdate"));
}

TEST_F(ComponentTest, ActiveInHierarchyDrivesEnableAndDisableBelow) {
    auto* root = SceneObject::Create("root");
    auto* child = SceneObject::Create("child", &root->node());
    auto* hidden = SceneObject::Create("hidden", &child->node());
    root->AddComponent<Recorder>("root");
    child->AddComponent<Recorder>("child");
    hidden->AddComponent<Recorder>("hidden");
    hidden->SetActive(false);
    events.clear();

    root->SetActive(false);
    EXPECT_THAT(events, ElementsAre("root.OnDisable", "child.OnDisable"));
    EXPECT_FALSE(child->activeInHierarchy());
    EXPECT_TRUE(child->activeSelf());
    events.clear();
    Tick();
    EXPECT_THAT(events, IsEmpty());

    root->SetActive(true);
    EXPECT_THAT(events, ElementsAre("root.OnEnable", "child.OnEnable"));
    EXPECT_FALSE(hidden->activeInHierarchy());
    events.clear();

    // Moving an active object under an inactive parent deactivates it.
    auto* shelf = SceneObject::Create("shelf");
    shelf->SetActive(false);
    child->node().SetParent(&shelf->node());
    EXPECT_THAT(events, ElementsAre("child.OnDisable"));
}

TEST_F(ComponentTest, DestroyingAnObjectDisablesEverythingBeforeDestroyingAnything) {
    auto* root = SceneObject::Create("root");
    auto* child = SceneObject::Create("child", &root->node());
    root->AddComponent<Recorder>("root");
    child->AddComponent<Recorder>("child");
    Weak<SceneObject> weakChild(child);
    events.clear();

    Engine::DestroyImmediate(root);
    EXPECT_THAT(events, ElementsAre("root.OnDisable", "child.OnDisable", "root.OnDestroy",
                                    "child.OnDestroy"));
    EXPECT_FALSE(weakChild);
    EXPECT_TRUE(Engine::Get().roots().empty());
    EXPECT_THAT(Engine::Get().Objects(), IsEmpty());
}

TEST_F(ComponentTest, DestroyWaitsForEndOfFrameOrDelay) {
    auto* now = SceneObject::Create("now");
    auto* later = SceneObject::Create("later");
    auto* component = SceneObject::Create("host")->AddComponent<Counter>();
    Weak<SceneObject> weakNow(now), weakLater(later);
    Weak<Counter> weakComponent(component);

    Engine::Destroy(now);
    Engine::Destroy(later, 0.25f);
    Engine::Destroy(component);
    EXPECT_TRUE(weakNow);  // still there until the frame ends
    Tick(1, 0.1f);
    EXPECT_FALSE(weakNow);
    EXPECT_FALSE(weakComponent);
    Tick(1, 0.1f);
    EXPECT_TRUE(weakLater);
    Tick(1, 0.1f);
    EXPECT_FALSE(weakLater);
}

TEST_F(ComponentTest, DestroyingOneComponentLeavesTheObject) {
    auto* object = SceneObject::Create("o");
    auto* recorder = object->AddComponent<Recorder>();
    auto* counter = object->AddComponent<Counter>();
    events.clear();
    Engine::DestroyImmediate(recorder);
    EXPECT_THAT(events, ElementsAre("r.OnDisable", "r.OnDestroy"));
    EXPECT_EQ(object->GetComponent<Recorder>(), nullptr);
    EXPECT_EQ(object->GetComponent<Counter>(), counter);
    Tick();
    EXPECT_EQ(counter->updates, 1);
}

TEST_F(ComponentTest, ComponentMayDestroyItselfOrOthersDuringUpdate) {
    auto* object = SceneObject::Create("o");
    auto* first = object->AddComponent<Recorder>("first");
    auto* second = object->AddComponent<Recorder>("second");
    first->onUpdate = [&] {
        Engine::DestroyImmediate(first);
        Engine::DestroyImmediate(second);
        SceneObject::Create("added")->AddComponent<Recorder>("added");
    };
    events.clear();
    Tick();
    EXPECT_THAT(events, ElementsAre("first.Start", "second.Start", "first.Update",
                                    "first.OnDisable", "first.OnDestroy", "second.OnDisable",
                                    "second.OnDestroy", "added.Awake", "added.OnEnable"));
    events.clear();
    Tick();
    EXPECT_THAT(events, ElementsAre("added.Start", "added.Update", "added.LateUpdate"));
}

TEST_F(ComponentTest, ExceptionInACallbackIsLoggedAndTheFrameGoesOn) {
    auto* object = SceneObject::Create("o");
    object->AddComponent<Thrower>();
    auto* counter = object->AddComponent<Counter>();
    Tick();
    EXPECT_EQ(counter->updates, 1);
    auto exceptions = LinesOf(engine::LogSeverity::Exception);
    ASSERT_EQ(exceptions.size(), 2u);
    EXPECT_EQ(exceptions[0].message, "awake failed");
    EXPECT_EQ(exceptions[1].message, "update failed");
    EXPECT_THAT(exceptions[1].trace, testing::HasSubstr("Update"));
    EXPECT_THAT(exceptions[1].trace, testing::HasSubstr("'o'"));
}

TEST_F(ComponentTest, FixedStepsFollowScaledTime) {
    struct Case {
        float timeScale;
        std::vector<float> deltas;
        int fixedUpdates;
    } cases[] = {
        {1.f, {0.1f}, 5},
        {1.f, {0.01f, 0.01f, 0.01f}, 1},
        {0.5f, {0.1f, 0.1f}, 5},
        {0.f, {1.f}, 0},
        {2.f, {0.05f}, 5},
        {1.f, {10.f}, 50},  // a stall catches up on at most a second of fixed steps
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.timeScale);
        Engine::Get().Reset();
        auto* counter = SceneObject::Create("o")->AddComponent<Counter>();
        Tick(1, 0.f);  // Start
        engine::Time::SetTimeScale(c.timeScale);
        for (float delta : c.deltas)
            Engine::Get().Tick(delta);
        EXPECT_EQ(counter->fixedUpdates, c.fixedUpdates);
        if (c.fixedUpdates > 0) {
            EXPECT_FLOAT_EQ(counter->lastFixedDelta, engine::Time::fixedDeltaTime());
        }
    }
}

TEST_F(ComponentTest, TimeAdvancesScaledAndUnscaled) {
    engine::Time::SetTimeScale(0.5f);
    Tick(4, 0.25f);
    EXPECT_FLOAT_EQ(engine::Time::time(), 0.5f);
    EXPECT_FLOAT_EQ(engine::Time::unscaledTime(), 1.f);
    EXPECT_FLOAT_EQ(engine::Time::deltaTime(), 0.125f);
    EXPECT_FLOAT_EQ(engine::Time::unscaledDeltaTime(), 0.25f);
    EXPECT_EQ(engine::Time::frameCount(), 4);
    Engine::Get().Tick(-1.f);  // a bad clock reading counts as no time
    EXPECT_FLOAT_EQ(engine::Time::unscaledTime(), 1.f);
    Engine::Get().Reset();
    EXPECT_EQ(engine::Time::frameCount(), 0);
    EXPECT_FLOAT_EQ(engine::Time::time(), 0.f);
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 1.f);
}

TEST_F(ComponentTest, LoadEmptySceneKeepsOnlyMarkedHierarchies) {
    auto* kept = SceneObject::Create("kept");
    auto* keptChild = SceneObject::Create("keptChild", &kept->node());
    auto* dropped = SceneObject::Create("dropped");
    dropped->AddComponent<Recorder>("dropped");
    Engine::DontDestroyOnLoad(keptChild);  // marks the whole hierarchy from its root
    Weak<SceneObject> weakDropped(dropped);
    events.clear();
    Engine::Get().LoadEmptyScene();
    EXPECT_THAT(events, ElementsAre("dropped.OnDisable", "dropped.OnDestroy"));
    EXPECT_FALSE(weakDropped);
    EXPECT_TRUE(kept->alive());
    EXPECT_TRUE(keptChild->alive());
    EXPECT_TRUE(keptChild->survivesSceneLoad());
}

TEST_F(ComponentTest, QuitTellsEveryAwakeComponent) {
    SceneObject::Create("a")->AddComponent<Recorder>("a");
    SceneObject::Create("b")->AddComponent<Recorder>("b");
    events.clear();
    engine::Application::Quit();
    EXPECT_THAT(events, ElementsAre("a.OnApplicationQuit", "b.OnApplicationQuit"));
    EXPECT_TRUE(engine::Application::isQuitting());
    engine::Application::Quit();
    EXPECT_EQ(events.size(), 2u);
}

TEST_F(ComponentTest, FindObjectsOfTypeSeesActiveObjectsOnly) {
    auto* a = SceneObject::Create("a")->AddComponent<Counter>();
    auto* hidden = SceneObject::Create("hidden");
    hidden->AddComponent<Counter>();
    hidden->SetActive(false);
    EXPECT_THAT(Engine::FindObjectsOfType<Counter>(), ElementsAre(a));
    EXPECT_EQ(Engine::FindObjectsOfType<SceneObject>().size(), 1u);
    Engine::DestroyImmediate(a);
    EXPECT_THAT(Engine::FindObjectsOfType<Counter>(), IsEmpty());
}

TEST_F(ComponentTest, GetComponentInChildrenSearchesDepthFirstAndSkipsInactive) {
    auto* root = SceneObject::Create("root");
    auto* hidden = SceneObject::Create("hidden", &root->node());
    auto* deep = SceneObject::Create("deep", &SceneObject::Create("mid", &root->node())->node());
    auto* hiddenCounter = hidden->AddComponent<Counter>();
    auto* deepCounter = deep->AddComponent<Counter>();
    hidden->SetActive(false);
    EXPECT_EQ(root->GetComponentInChildren<Counter>(), deepCounter);
    EXPECT_EQ(root->GetComponentInChildren<Counter>(/*includeInactive=*/true), hiddenCounter);
    EXPECT_EQ(root->GetComponentInChildren<Recorder>(), nullptr);
}

class BaseService : public Component {};
class DerivedService : public BaseService {};

}  // namespace

namespace services {
class Registered : public Component {};
}  // namespace services
TESSEL_REGISTER_COMPONENT(services::Registered, "Test.Registered");

namespace {

TEST_F(ComponentTest, RegistryAddsByNameAndFindsDerivedTypes) {
    engine::ComponentRegistry::Register<BaseService>("Test.BaseService");
    engine::ComponentRegistry::Register<DerivedService>("Test.DerivedService");
    auto* object = SceneObject::Create("o");
    Component* added = object->AddComponent("Test.DerivedService");
    ASSERT_NE(dynamic_cast<DerivedService*>(added), nullptr);
    EXPECT_EQ(added->TypeName(), "Test.DerivedService");
    EXPECT_EQ(object->GetComponent("Test.BaseService"), added);
    EXPECT_EQ(object->GetComponent("Test.Unknown"), nullptr);
    EXPECT_EQ(object->AddComponent("Test.Unknown"), nullptr);
    EXPECT_EQ(LinesOf(engine::LogSeverity::Warning).size(), 1u);
    // Registered at start-up by the macro.
    EXPECT_NE(dynamic_cast<services::Registered*>(object->AddComponent("Test.Registered")),
              nullptr);
}

TEST_F(ComponentTest, WeakHandleReadsEmptyOnceDestroyed) {
    Weak<SceneObject> none;
    EXPECT_FALSE(none);
    EXPECT_EQ(none.get(), nullptr);
    auto* object = SceneObject::Create("o");
    Weak<Component> weak(object->AddComponent<Counter>());
    EXPECT_TRUE(weak);
    Engine::DestroyImmediate(object);
    EXPECT_FALSE(weak);
    EXPECT_EQ(weak.get(), nullptr);
}

}  // namespace

namespace {

// Components of several sizes, around the pooled sizes and past them, with a payload
// that tells whether another component's memory overlaps this one's.
template <std::size_t Bytes>
class Sized : public Component {
  public:
    explicit Sized(unsigned char mark) { payload_.fill(mark); }
    bool Intact(unsigned char mark) const {
        for (unsigned char byte : payload_)
            if (byte != mark)
                return false;
        return reinterpret_cast<std::uintptr_t>(this) % 64 == 0;
    }

  private:
    std::array<unsigned char, Bytes> payload_;
};

template <std::size_t Bytes>
void AddSizedComponents(std::vector<std::function<bool()>>& checks, int count) {
    for (int i = 0; i < count; ++i) {
        const auto mark = static_cast<unsigned char>(checks.size() * 7 + 1);
        auto* component = SceneObject::Create("sized")->AddComponent<Sized<Bytes>>(mark);
        checks.push_back([component, mark] { return component->Intact(mark); });
    }
}

}  // namespace

// Components share cache-line slots by size; a wrong slot size would let neighbours
// overwrite each other, and destroyed ones' slots are handed to the next components.
TEST_F(ComponentTest, ComponentsOfEverySizeKeepTheirOwnAlignedMemory) {
    for (int round = 0; round < 3; ++round) {
        std::vector<std::function<bool()>> checks;
        AddSizedComponents<1>(checks, 40);
        AddSizedComponents<40>(checks, 40);
        AddSizedComponents<100>(checks, 40);
        AddSizedComponents<200>(checks, 40);
        AddSizedComponents<500>(checks, 40);
        for (std::size_t i = 0; i < checks.size(); ++i)
            EXPECT_TRUE(checks[i]()) << "component " << i << " in round " << round;
        Engine::Get().Reset();  // frees them all; the next round reuses the slots
    }
}
