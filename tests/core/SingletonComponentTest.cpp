/*
 * Exercises the registration of a component that allows one live instance per type. Service
 * derives from the template and counts how often its own Awake gets past the base call, which
 * tells an accepted instance from a rejected one. The tests follow the first instance across a
 * scene load, a duplicate that is refused, and a replacement made after the first is destroyed.
 */
#include "core/SingletonComponent.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/engine/SceneObject.h"
#include "tests/core/EngineTest.h"
#include "tests/support/LogCapture.h"

namespace Tessel::testing {
namespace {

using ::testing::HasSubstr;

class Service : public SingletonComponent<Service> {
  public:
    static constexpr const char* kTypeName = "Tessel.Testing.Service";
    int ownAwakeRuns = 0;

  protected:
    void Awake() override {
        // The base call must come first: for a duplicate it does not return normally, so the count
        // below stays at 0.
        SingletonComponent::Awake();
        ++ownAwakeRuns;
    }
};

using SingletonComponentTest = EngineTest;

Service* AddService(const char* objectName) {
    return engine::SceneObject::Create(objectName)->AddComponent<Service>();
}

TEST_F(SingletonComponentTest, FirstInstanceRegistersAndItsObjectSurvivesSceneLoads) {
    EXPECT_EQ(Service::Instance(), nullptr);
    EXPECT_FALSE(Service::Exists());
    Service* first = AddService("first");
    EXPECT_EQ(Service::Instance(), first);
    EXPECT_TRUE(Service::Exists());
    EXPECT_EQ(first->ownAwakeRuns, 1);
    engine::Engine::Get().LoadEmptyScene();
    EXPECT_EQ(Service::Instance(), first);
}

TEST_F(SingletonComponentTest, SecondInstanceFailsItsAwakeAndStaysUnregisteredButAlive) {
    Service* first = AddService("first");
    LogCapture capture;
    // The failure in Awake ends up in the log as an exception entry; AddComponent still returns
    // the new component.
    Service* second = AddService("second");
    EXPECT_EQ(Service::Instance(), first);
    EXPECT_EQ(second->ownAwakeRuns, 0);
    EXPECT_TRUE(second->alive());
    auto entries = capture.entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0].severity, engine::LogSeverity::Exception);
    EXPECT_THAT(entries[0].message, HasSubstr("Cannot have two instances of a SingletonComponent : "
                                              "Tessel.Testing.Service."));
    // Destroying the duplicate leaves the registration alone.
    engine::Engine::DestroyImmediate(second);
    EXPECT_EQ(Service::Instance(), first);
}

TEST_F(SingletonComponentTest, AfterTheInstanceIsDestroyedANewOneRegistersWithoutError) {
    engine::Engine::DestroyImmediate(AddService("first"));
    EXPECT_EQ(Service::Instance(), nullptr);
    EXPECT_FALSE(Service::Exists());
    LogCapture capture;
    Service* next = AddService("next");
    EXPECT_EQ(Service::Instance(), next);
    EXPECT_EQ(next->ownAwakeRuns, 1);
    // An empty log shows that the destroyed instance no longer counts as a second one.
    EXPECT_TRUE(capture.entries().empty());
}

}  // namespace
}  // namespace Tessel::testing
