/*
 * Tests the linked list of objects that the manager calls once per frame, after the ordinary
 * updates. Probes append their names to a shared vector, and Pass() clears it, runs one frame and
 * returns the names, so each expectation is a visiting order. The tests change the list between
 * passes, from inside a pass, through failures and through the destruction of objects or of the
 * manager. A probe's node() shows whether it is registered.
 */
#include "core/UpdateManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/SceneObject.h"
#include "tests/core/EngineTest.h"
#include "tests/support/LogCapture.h"

namespace Tessel::testing {
namespace {

// A list member that records its visits and can run a hook during them, which lets a test change
// the list in the middle of a pass.
class Probe : public ILateUpdateObj {
  public:
    Probe(std::string name, std::vector<std::string>& calls)
        : name_(std::move(name)), calls_(calls) {}
    void CustomLateUpdate() override {
        // The name is recorded before the hook runs, so a visit whose hook throws still appears in
        // the calls.
        calls_.push_back(name_);
        if (onCall)
            onCall();
    }
    std::function<void()> onCall;

  private:
    std::string name_;
    std::vector<std::string>& calls_;
};

class UpdateManagerTest : public EngineTest {
  protected:
    Probe& Make(const std::string& name) {
        // Each probe has its own allocation, so the pointers held by the manager and by the hooks
        // stay valid when the vector grows.
        return *probes_.emplace_back(std::make_unique<Probe>(name, calls));
    }
    // Make() alone leaves a probe outside the list; this one also adds it.
    Probe& Register(const std::string& name) {
        Probe& probe = Make(name);
        UpdateManager::Add(&probe);
        return probe;
    }
    std::vector<std::string> Pass() {
        calls.clear();
        Frame();
        return calls;
    }

    std::vector<std::string> calls;

  private:
    // Declared after calls and therefore destroyed before it, so no probe outlives the vector it
    // refers to.
    std::vector<std::unique_ptr<Probe>> probes_;
};

using Calls = std::vector<std::string>;

class Recorder : public engine::Component {
  public:
    std::vector<std::string>* calls = nullptr;

  protected:
    void Update() override { calls->push_back("update"); }
};

TEST_F(UpdateManagerTest, FirstAddCreatesTheSurvivingManagerObject) {
    Register("a");
    UpdateManager* manager = UpdateManager::Instarnce();
    EXPECT_EQ(manager->sceneObject().name(), "UpdateManager");
    EXPECT_TRUE(manager->sceneObject().survivesSceneLoad());
    EXPECT_EQ(UpdateManager::Instarnce(), manager);
}

TEST_F(UpdateManagerTest, VisitsInRegistrationOrderAfterTheFrameUpdates) {
    // Recorder writes into the same vector as the probes, which makes the order of Update and late
    // update visible.
    engine::SceneObject::Create("recorder")->AddComponent<Recorder>()->calls = &calls;
    Register("a");
    Register("b");
    EXPECT_EQ(Pass(), (Calls{"update", "a", "b"}));
}

TEST_F(UpdateManagerTest, ChangesDuringThePassFollowTheNextNodeRule) {
    struct Case {
        const char* what;
        std::function<void(Probe& a, Probe& b, Probe& c, Probe& d)> arrange;
        Calls firstPass, secondPass;
    };
    // The orders fit a pass that settles on the next node before calling the current one. When a
    // adds d, b is next and d is reached later in the same pass; when c, the last, adds d, nothing
    // is next and d waits for the second pass. Removing the node that is next still skips it.
    const Case cases[] = {
        {"b removes itself",
         [](Probe&, Probe& b, Probe&, Probe&) { b.onCall = [&b] { UpdateManager::Remove(&b); }; },
         {"a", "b", "c"},
         {"a", "c"}},
        {"a removes the next one",
         [](Probe& a, Probe& b, Probe&, Probe&) { a.onCall = [&b] { UpdateManager::Remove(&b); }; },
         {"a", "c"},
         {"a", "c"}},
        {"a adds d",
         [](Probe& a, Probe&, Probe&, Probe& d) {
             a.onCall = [&a, &d] {
                 UpdateManager::Add(&d);
                 a.onCall = nullptr;
             };
         },
         {"a", "b", "c", "d"},
         {"a", "b", "c", "d"}},
        {"the last one adds d",
         [](Probe&, Probe&, Probe& c, Probe& d) {
             c.onCall = [&c, &d] {
                 UpdateManager::Add(&d);
                 c.onCall = nullptr;
             };
         },
         {"a", "b", "c"},
         {"a", "b", "c", "d"}},
        {"c removes a, already visited",
         [](Probe& a, Probe&, Probe& c, Probe&) { c.onCall = [&a] { UpdateManager::Remove(&a); }; },
         {"a", "b", "c"},
         {"b", "c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Probe& a = Register("a");
        Probe& b = Register("b");
        Probe& cc = Register("c");
        Probe& d = Make("d");
        c.arrange(a, b, cc, d);
        EXPECT_EQ(Pass(), c.firstPass);
        EXPECT_EQ(Pass(), c.secondPass);
        // All cases share one manager, so each must leave the list empty. This includes probes
        // that are already out or were never added, for which Remove does nothing.
        for (Probe* probe : {&a, &b, &cc, &d})
            UpdateManager::Remove(probe);
        EXPECT_EQ(Pass(), Calls{});
    }
}

TEST_F(UpdateManagerTest, RemovingUnknownOrTwiceAndAddingTwiceChangeNothing) {
    Probe& a = Register("a");
    Register("b");
    Probe& stranger = Make("stranger");
    UpdateManager::Remove(&stranger);
    // The second Add neither duplicates a nor moves it behind b.
    UpdateManager::Add(&a);
    EXPECT_EQ(Pass(), (Calls{"a", "b"}));
    UpdateManager::Remove(&a);
    UpdateManager::Remove(&a);
    EXPECT_EQ(a.node(), nullptr);
    EXPECT_EQ(Pass(), (Calls{"b"}));
}

TEST_F(UpdateManagerTest, RemovedNodesAreReusedByLaterAdds) {
    Probe& a = Register("a");
    UpdateManager::LinkedNode* node = a.node();
    ASSERT_NE(node, nullptr);
    UpdateManager::Remove(&a);
    Probe& b = Register("b");
    // The same address shows that the node freed by a was handed to b instead of a new one being
    // made.
    EXPECT_EQ(b.node(), node);
    EXPECT_EQ(node->item, &b);
}

TEST_F(UpdateManagerTest, AFailingObjectIsLoggedAndThePassGoesOn) {
    Probe& a = Register("a");
    Register("b");
    a.onCall = [] { throw std::runtime_error("late update failed"); };
    LogCapture capture;
    // Both names appear: a was recorded before it threw, and the pass went on to b.
    EXPECT_EQ(Pass(), (Calls{"a", "b"}));
    auto entries = capture.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].severity, engine::LogSeverity::Exception);
    EXPECT_EQ(entries[0].message, "late update failed");
    EXPECT_FALSE(entries[0].stack.empty());
}

TEST_F(UpdateManagerTest, ADestroyedObjectLeavesTheList) {
    Register("a");
    {
        // Lives only to the end of the block. Its destruction must unlink it, or the later pass
        // would call a dead object.
        Probe gone("gone", calls);
        UpdateManager::Add(&gone);
    }
    Register("b");
    EXPECT_EQ(Pass(), (Calls{"a", "b"}));
}

TEST_F(UpdateManagerTest, ACopyOfARegisteredObjectIsNotRegistered) {
    Probe& a = Register("a");
    {
        // Copies the name and the reference to calls but not the registration. Neither the Remove
        // below nor the copy's destruction may unlink a.
        Probe copy = a;
        EXPECT_EQ(copy.node(), nullptr);
        UpdateManager::Remove(&copy);
    }
    EXPECT_EQ(Pass(), (Calls{"a"}));
}

TEST_F(UpdateManagerTest, WhenTheManagerIsDestroyedObjectsForgetTheirNodes) {
    Probe& a = Register("a");
    engine::Engine::DestroyImmediate(&UpdateManager::Instarnce()->sceneObject());
    // The probe outlives the manager, so its node pointer has to be cleared rather than left
    // pointing into the old list.
    EXPECT_EQ(a.node(), nullptr);
    UpdateManager::Remove(&a);  // no live manager: nothing happens
    UpdateManager::Add(&a);     // a new manager
    EXPECT_EQ(Pass(), (Calls{"a"}));
}

}  // namespace
}  // namespace Tessel::testing
