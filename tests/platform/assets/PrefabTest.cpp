/*
 * Checks that JSON descriptions are parsed into node trees and that prefabs turn them into live
 * scene objects. A small test component and its property function are registered once under a
 * shared type name, and the JSON refers to that name. Parsing yields a description, the prefab
 * holds it, and each instantiation builds a fresh tree from it. Malformed input must end in an
 * error at the parsing step, while unknown components or properties are skipped with a warning
 * when the tree is built.
 */
#include "platform/assets/Prefab.h"

#include <gtest/gtest.h>

#include "AssetsFixture.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/SceneObject.h"

namespace {

using engine::LogSeverity;

// Gives a view and not a copy, so the text must outlive the span.
std::span<const std::uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Records the properties it was given and what it saw when it woke.
class Speaker : public engine::Component {
  public:
    std::string words;
    int volume = 0;
    // The starting text differs from any value the tests set, so it shows whether Awake has run at
    // all.
    std::string wordsAtAwake = "<not awake>";

  protected:
    void Awake() override { wordsAtAwake = words; }
};

// The cast has no run-time check and relies on this function being registered for the type name
// that creates a Speaker. Returning false reports the property as not applied.
bool ApplySpeaker(engine::Component& c, std::string_view key, std::string_view value) {
    auto& speaker = static_cast<Speaker&>(c);
    // An unknown key fails the first test of the second branch; "volume" goes on to the number
    // parser. So "volume" = "7" is accepted, while "volume" = "loud" and any "colour" return
    // false.
    if (key == "words")
        speaker.words = value;
    else if (key != "volume" || !engine::ParseIntProperty(value, speaker.volume))
        return false;
    return true;
}

class PrefabTest : public assetstest::AssetsTest {
  protected:
    // Runs once before the first test of the suite. Both names must match the "type" used in the
    // JSON.
    static void SetUpTestSuite() {
        engine::ComponentRegistry::Register<Speaker>("Test.Speaker");
        engine::PropertyAppliers::Register("Test.Speaker", ApplySpeaker);
    }

    static engine::Prefab Parse(std::string_view json) {
        auto parsed = engine::ParsePrefabDescription(Bytes(json));
        // A fatal assertion cannot be used in a function that returns a value, so a parse error is
        // recorded here and the test goes on with an empty node.
        EXPECT_TRUE(parsed.node) << parsed.error;
        return engine::Prefab("test", parsed.node.value_or(engine::NodeDescription{}));
    }
};

TEST_F(PrefabTest, InstantiatesTreeWithTransformsAndPropertiesBeforeAwake) {
    engine::Prefab prefab = Parse(R"({
        "name": "Robot", "layer": 5, "position": [1, 2, 3], "scale": [2, 2, 2],
        "components": [{"type": "Test.Speaker", "properties": {"words": "beep", "volume": 7}}],
        "children": [
            {"name": "Arm", "rotation": [0, 90, 0]},
            {"name": "Hidden", "active": false, "components": [{"type": "Test.Speaker"}]}
        ]})");
    engine::SceneObject* parent = engine::SceneObject::Create("parent");
    engine::SceneObject* robot = prefab.Instantiate(&parent->node());

    ASSERT_NE(robot, nullptr);
    EXPECT_EQ(robot->name(), "Robot");
    EXPECT_EQ(robot->layer(), 5);
    EXPECT_EQ(robot->node().parent(), &parent->node());
    EXPECT_EQ(robot->node().localPosition(), (engine::Vector3{1, 2, 3}));
    EXPECT_EQ(robot->node().localScale(), (engine::Vector3{2, 2, 2}));
    auto* speaker = robot->GetComponent<Speaker>();
    ASSERT_NE(speaker, nullptr);
    EXPECT_EQ(speaker->words, "beep");
    EXPECT_EQ(speaker->volume, 7);
    EXPECT_EQ(speaker->wordsAtAwake, "beep") << "properties are set before Awake";

    ASSERT_EQ(robot->node().childCount(), 2);
    EXPECT_NEAR(robot->node().Find("Arm")->localEulerAngles().y, 90.f, 1e-3f);
    engine::SceneObject& hidden = robot->node().Find("Hidden")->sceneObject();
    EXPECT_FALSE(hidden.activeSelf());
    // The component exists on the inactive child, but Awake has not run there.
    EXPECT_EQ(hidden.GetComponent<Speaker>()->wordsAtAwake, "<not awake>");

    // Without a parent argument the new tree is a root.
    engine::SceneObject* second = prefab.Instantiate();
    EXPECT_NE(second, robot) << "every instance is a new tree";
    EXPECT_EQ(second->node().parent(), nullptr);
}

TEST_F(PrefabTest, UnknownComponentsAndPropertiesAreWarnedAboutAndSkipped) {
    // One refusal must not stop the rest: the unknown type leaves one component, and "words" still
    // arrives although the two properties listed before it are refused.
    engine::Prefab prefab = Parse(R"({"components": [
        {"type": "No.Such"},
        {"type": "Test.Speaker", "properties": {"volume": "loud", "colour": "red", "words": "hi"}}]})");
    engine::SceneObject* object = prefab.Instantiate();
    ASSERT_EQ(object->components().size(), 1u);
    EXPECT_EQ(object->GetComponent<Speaker>()->words, "hi");
    const std::string warnings = Logged(LogSeverity::Warning);
    EXPECT_NE(warnings.find("'volume' = 'loud' not applied"), std::string::npos) << warnings;
    EXPECT_NE(warnings.find("'colour' = 'red' not applied"), std::string::npos);
}

TEST(SceneDescription, RejectsMalformedDescriptions) {
    // Wraps an empty node in kMaxNodeDepth + 1 levels of "children", so the innermost one is
    // certain to lie beyond the limit.
    std::string deep;
    for (int i = 0; i < engine::kMaxNodeDepth + 1; ++i)
        deep += R"({"children": [)";
    deep += "{}";
    for (int i = 0; i < engine::kMaxNodeDepth + 1; ++i)
        deep += "]}";
    // The last two cases expect different messages: one is well-formed JSON with too many node
    // levels, the other is 1000 open brackets that never form a node.
    const struct {
        std::string json;
        const char* error;
    } cases[] = {
        {"", "prefab: "},
        {"[1, 2]", "a node must be an object"},
        {R"({"name": 3})", "'name' must be a string"},
        {R"({"active": "yes"})", "'active' must be true or false"},
        {R"({"position": [1, 2]})", "'position' must hold 3 numbers"},
        {R"({"components": [{"properties": {}}]})", "needs a string 'type'"},
        {R"({"children": {}})", "'children' must be an array"},
        {deep, "deeper than"},
        {std::string(1000, '['), "nested too deeply"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        auto parsed = engine::ParsePrefabDescription(Bytes(c.json));
        EXPECT_FALSE(parsed.node);
        EXPECT_NE(parsed.error.find(c.error), std::string::npos) << parsed.error;
    }
    // These two parsers are checked only for giving no result; the message is not compared.
    EXPECT_FALSE(engine::ParseSceneDescription(Bytes(R"({"objects": 1})")).scene);
    EXPECT_FALSE(engine::ParseSpriteDescription(Bytes(R"({"rect": [0, 0, 1, 1]})")).sprite);
}

}  // namespace
