// tessel test: tests run with busted inside the script host, one fresh host per file; the
// helpers move the virtual clock and click UI objects; results come back as exit codes,
// busted's terminal output and JUnit XML.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/launch/Command.h"
#include "tests/scripts/ScriptFixtures.h"

namespace Tessel {
namespace {

using testing::Outcome;
using testing::ReadText;
using testing::TempDir;

class TestCommandTest : public ::testing::Test {
  protected:
    std::string Path(const std::string& relative) const {
        return (dir_.path() / relative).string();
    }
    void TestFile(const std::string& name, const std::string& source) {
        dir_.Write("game/tests/" + name, source);
    }
    Outcome Test(const std::string& arguments = "") const {
        return testing::RunTessel(dir_.path(), "test " + Path("game") + " " + arguments);
    }

    TempDir dir_;
};

// A parsed XML element: its name, attributes and children (enough for JUnit files).
struct Element {
    std::string name;
    std::map<std::string, std::string> attributes;
    std::vector<Element> children;
    std::string text;
};

// Parses well-formed XML without DTDs; fails the test at the first fault.
class XmlReader {
  public:
    explicit XmlReader(std::string text) : text_(std::move(text)) {}

    Element Document() {
        if (text_.compare(0, 5, "<?xml") == 0)
            pos_ = text_.find("?>") + 2;
        Skip();
        Element root = Read();
        Skip();
        EXPECT_EQ(pos_, text_.size()) << "content after the root element";
        return root;
    }

  private:
    void Skip() {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_])))
            ++pos_;
    }
    std::string Name() {
        const std::size_t start = pos_;
        while (pos_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[pos_])) ||
                                       text_[pos_] == '_' || text_[pos_] == '-'))
            ++pos_;
        EXPECT_GT(pos_, start) << "a name expected at " << start;
        return text_.substr(start, pos_ - start);
    }
    // Character data up to `end`, with its references resolved.
    std::string Data(char end) {
        std::string out;
        while (pos_ < text_.size() && text_[pos_] != end) {
            const char c = text_[pos_];
            EXPECT_NE(c, '<') << "a raw '<' at " << pos_;
            if (c != '&') {
                out += c;
                ++pos_;
                continue;
            }
            const std::size_t semicolon = text_.find(';', pos_);
            const std::string entity = text_.substr(pos_ + 1, semicolon - pos_ - 1);
            static const std::map<std::string, std::string> known = {{"amp", "&"},  {"lt", "<"},
                                                                     {"gt", ">"},   {"quot", "\""},
                                                                     {"apos", "'"}, {"#10", "\n"}};
            EXPECT_TRUE(known.contains(entity)) << "unknown reference &" << entity << ";";
            if (known.contains(entity))
                out += known.at(entity);
            pos_ = semicolon + 1;
        }
        return out;
    }
    Element Read() {
        Element element;
        EXPECT_EQ(text_[pos_], '<');
        ++pos_;
        element.name = Name();
        for (Skip(); pos_ < text_.size() && text_[pos_] != '>' && text_[pos_] != '/'; Skip()) {
            const std::string key = Name();
            EXPECT_EQ(text_.substr(pos_, 2), "=\"") << "attribute " << key;
            pos_ += 2;
            EXPECT_FALSE(element.attributes.contains(key)) << "attribute twice: " << key;
            element.attributes[key] = Data('"');
            ++pos_;
        }
        if (text_.compare(pos_, 2, "/>") == 0) {
            pos_ += 2;
            return element;
        }
        ++pos_;  // '>'
        while (pos_ < text_.size() && text_.compare(pos_, 2, "</") != 0) {
            if (text_[pos_] == '<')
                element.children.push_back(Read());
            else
                element.text += Data('<');
        }
        pos_ += 2;
        EXPECT_EQ(Name(), element.name) << "closing tag";
        EXPECT_EQ(text_[pos_], '>');
        ++pos_;
        return element;
    }

    std::string text_;
    std::size_t pos_ = 0;
};

constexpr const char kMixedTests[] = R"(describe("maths", function()
  it("adds", function() assert.are.equal(2, 1 + 1) end)
  it("subtracts wrongly", function()
    assert.are.equal(5, 3 - 1)
  end)
  pending("divides")
end)
)";

TEST_F(TestCommandTest, ExitStatusOutputAndJUnitFollowTheResults) {
    TestFile("pass_test.lua",
             R"(describe("ok", function() it("holds", function() assert.is_true(true) end) end))");
    const Outcome passing = Test("--junit " + Path("pass.xml"));
    EXPECT_EQ(passing.exitCode, 0) << passing.out << passing.err;
    EXPECT_NE(passing.out.find("1 success / 0 failures / 0 errors"), std::string::npos)
        << passing.out;

    TestFile("mixed_test.lua", kMixedTests);
    const Outcome mixed = Test("--junit " + Path("mixed.xml"));
    EXPECT_EQ(mixed.exitCode, 1) << mixed.out << mixed.err;
    // Busted's own report: the failure, its file and line.
    EXPECT_NE(mixed.out.find("mixed_test.lua:4: Expected objects to be equal."), std::string::npos)
        << mixed.out;
    EXPECT_NE(mixed.out.find("tessel: test: 2 files, 2 passed, 1 failed, 0 errors, 1 pending"),
              std::string::npos)
        << mixed.out;

    const Element root = XmlReader(ReadText(Path("mixed.xml"))).Document();
    EXPECT_EQ(root.name, "testsuites");
    EXPECT_EQ(root.attributes.at("tests"), "4");
    EXPECT_EQ(root.attributes.at("failures"), "1");
    EXPECT_EQ(root.attributes.at("errors"), "0");
    ASSERT_EQ(root.children.size(), 2u);
    std::map<std::string, const Element*> cases;
    for (const Element& suite : root.children) {
        EXPECT_EQ(suite.name, "testsuite");
        EXPECT_EQ(std::to_string(suite.children.size()), suite.attributes.at("tests"));
        for (const Element& test : suite.children)
            cases[test.attributes.at("name")] = &test;
    }
    ASSERT_EQ(cases.size(), 4u);
    EXPECT_TRUE(cases.at("ok holds")->children.empty());
    EXPECT_TRUE(cases.at("maths adds")->children.empty());
    ASSERT_EQ(cases.at("maths divides")->children.size(), 1u);
    EXPECT_EQ(cases.at("maths divides")->children[0].name, "skipped");
    const Element& failure = cases.at("maths subtracts wrongly")->children.at(0);
    EXPECT_EQ(failure.name, "failure");
    EXPECT_NE(failure.attributes.at("message").find("Expected objects to be equal.\nPassed in:"),
              std::string::npos);
    EXPECT_NE(failure.text.find("mixed_test.lua:4"), std::string::npos) << failure.text;
}

// Each case: a test file's source, what the output must hold, and whether the run passes.
TEST_F(TestCommandTest, TheRuntimeMovesOnlyWhenTheSpecSaysSo) {
    struct Case {
        const char* name;
        const char* source;
    };
    const Case cases[] = {
        {"cooldown_test.lua", R"(local test = require("tessel.test")
describe("a cooldown", function()
  it("finishes once its time has passed", function()
    local timer, ticks, done = Tessel.CSTimer.Instance, 0, false
    timer:SetupCoolDown("dash", 1.5, function() ticks = ticks + 1 end,
      function() done = true end, 0.5, true)
    test.advance(1.0)
    assert.is_false(done)
    assert.is_true(timer:IsCdExist("dash"))
    assert.is_true(timer:GetRemainTime("dash") > 0.4 and timer:GetRemainTime("dash") < 0.6)
    test.advance(0.6)
    assert.is_true(done)
    assert.is_false(timer:IsCdExist("dash"))
  end)
  it("stands still while no frame runs", function()
    local done = false
    Tessel.CSTimer.Instance:SetupCoolDown("wait", 0.01, function() end, function() done = true end, 0.5, true)
    assert.is_false(done)
    test.frames(1)
    assert.is_true(done)
  end)
end)
)"},
        {"coroutine_test.lua", R"(local test = require("tessel.test")
describe("a coroutine", function()
  it("wakes after its seconds and the frames count", function()
    local step = 0
    StartCoroutine(function() step = 1; WaitForSeconds(2); step = 2 end)
    assert.are.equal(1, step)
    local before = test.time()
    test.advance(1.9)
    assert.are.equal(1, step)
    test.advance(0.2)
    assert.are.equal(2, step)
    assert.is_true(math.abs(test.time() - before - 2.1) < 1e-4)
    assert.has_error(function() test.advance(-1) end)
    assert.has_error(function() test.frames(1.5) end)
  end)
end)
)"},
        {"click_test.lua", R"(local test = require("tessel.test")
describe("a click", function()
  it("reaches the button's handler, and a wrong path is an error naming it", function()
    local canvas = Engine.SceneObject.New("Canvas")
    canvas:AddComponent(Engine.UI.Canvas).referenceResolution = Vector2.New(1280, 720)
    local play = Engine.SceneObject.New("Play")
    play.transform:SetParent(canvas.transform)
    play:AddComponent(Engine.UI.RectTransform).sizeDelta = Vector2.New(200, 80)
    play:AddComponent(Engine.UI.Image)
    play:AddComponent(Engine.UI.Button)
    local clicks = 0
    TesselEventTrggerUtil.AddListener(play, "onClick", function() clicks = clicks + 1 end, nil)
    test.ui.click("Canvas/Play")
    assert.are.equal(1, clicks)
    assert.has_error(function() test.ui.click("Canvas/Missing") end,
      'ui.click: Click: no active object at "Canvas/Missing"')
    assert.are.equal(1, clicks)
    assert.has_error(function() test.ui.drag("Canvas/Missing", { 0, 0 }, { 5, 5 }) end,
      'ui.drag: Drag: no active object at "Canvas/Missing"')
    assert.has_error(function() test.ui.drag("Canvas/Play", { 0 }, { 5, 5 }) end)
  end)
end)
)"},
        {"sdk_test.lua", R"(local test = require("tessel.test")
local cjson = require("cjson")
local function Sdk()
  local received = {}
  local owner = { onSdkCallback = function(_, json) received[#received + 1] = cjson.decode(json) end }
  local sdk = Engine.SceneObject.New("Sdk"):AddComponent(Tessel.ScriptedZendroSdk)
  sdk:SetLuaTableCallback(owner)
  return sdk, received
end
describe("the SDK", function()
  it("answers every request with success by default, in a later frame", function()
    local sdk, received = Sdk()
    assert.is_true(sdk:CallSDK("RewardAdIsReady", "{}"))
    sdk:CallSDK("ShowRewardVideoAd", "{}")
    assert.are.equal(0, #received)
    test.frames(3)
    assert.are.equal(1, #received)
    assert.are.equal("ShowRewardVideoAd", received[1].func)
    assert.are.equal(1, received[1].code)
  end)
  it("answers as the scenario says", function()
    test.sdk.answer("RewardAdIsReady", "false")
    test.sdk.answer("CashOut", '{"callback": "onResult", "args": [false]}')
    local sdk, received = Sdk()
    assert.is_false(sdk:CallSDK("RewardAdIsReady", "{}"))
    sdk:CallSDK("Cashout", '{"data": {}, "gold": 0, "days": 0, "watch": 0, "amount": 0}')
    test.frames(3)
    assert.are.equal(1, #received)
    assert.are.equal("Cashout", received[1].func)
    assert.is_false(received[1].data)
    test.sdk.answer("ShowRewardVideoAd", "null")
    sdk:CallSDK("ShowRewardVideoAd", "{}")
    test.frames(3)
    assert.are.equal(1, #received)
    assert.has_error(function() test.sdk.answer("CashOut", '{"callbak": "onResult"}') end)
  end)
end)
)"},
        {"screenshot_test.lua", R"(local test = require("tessel.test")
local function Panel(r, g, b)
  local canvas = Engine.SceneObject.New("Canvas")
  canvas:AddComponent(Engine.UI.Canvas).referenceResolution = Vector2.New(64, 32)
  local box = Engine.SceneObject.New("Box")
  box.transform:SetParent(canvas.transform)
  box:AddComponent(Engine.UI.RectTransform).sizeDelta = Vector2.New(32, 16)
  box:AddComponent(Engine.UI.Image):SetColor(r, g, b, 1)
  return canvas
end
describe("screenshots", function()
  it("writes and matches", function()
    local canvas = Panel(1, 0, 0)
    test.screenshot("out/red.png")
    local same, differing = test.screenshot_matches("out/red.png", 0)
    assert.is_true(same)
    assert.are.equal(0, differing)
    Engine.SceneObject.Destroy(canvas)
    test.frames(1)
    Panel(0, 0, 1)
    local blue, count = test.screenshot_matches("out/red.png", 10)
    assert.is_false(blue)
    assert.are.equal(32 * 16, count)
    assert.has_error(function() test.screenshot("../escape.png") end)
  end)
end)
)"},
    };
    for (const Case& test : cases)
        TestFile(test.name, test.source);
    const Outcome run = Test();
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(std::filesystem::is_regular_file(Path("game/out/red.png")));
    EXPECT_FALSE(std::filesystem::exists(Path("escape.png")));
    EXPECT_NE(run.out.find("tessel: test: 5 files, 7 passed, 0 failed, 0 errors"),
              std::string::npos)
        << run.out;
}

TEST_F(TestCommandTest, FilesRunInFreshHostsAndSeeTheGameScripts) {
    dir_.Write("game/scripts/game/Score.lua",
               "local Score = { total = 0 }\nfunction Score.Add(n) Score.total = Score.total + n "
               "return Score.total end\nreturn Score\n");
    // The first file leaves a global, a module's state, a cooldown and a scene object;
    // the second sees none of them.
    TestFile("a_test.lua", R"(describe("first", function() it("leaves things behind", function()
  Leaked = true
  assert.are.equal(5, require("game.Score").Add(5))
  Tessel.CSTimer.Instance:SetupCoolDown("left", 100, function() end, function() end, 1, true)
  Engine.SceneObject.New("Left")
end) end))");
    TestFile("b_test.lua",
             R"(describe("second", function() it("finds nothing of the first", function()
  assert.is_nil(Leaked)
  assert.are.equal(5, require("game.Score").Add(5))
  assert.is_false(Tessel.CSTimer.Instance:IsCdExist("left"))
  assert.is_nil(Engine.SceneObject.Find("Left"))
end) end))");
    const Outcome run = Test();
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("2 files, 2 passed"), std::string::npos) << run.out;

    // --pattern picks among the files.
    const Outcome one = Test("--pattern b_");
    EXPECT_EQ(one.exitCode, 0) << one.out << one.err;
    EXPECT_NE(one.out.find("1 file, 1 passed"), std::string::npos) << one.out;
}

TEST_F(TestCommandTest, BrokenFilesAndUsageMistakesAreReported) {
    TestFile("syntax_test.lua",
             "describe(\"broken\", function()\n  it(\"never\", function()\n    local x = = 1\n  "
             "end)\nend)\n");
    TestFile("ok_test.lua", R"(describe("ok", function() it("runs", function() end) end))");
    const Outcome broken = Test("--junit " + Path("broken.xml"));
    EXPECT_EQ(broken.exitCode, 1) << broken.out << broken.err;
    EXPECT_NE(broken.out.find("syntax_test.lua:3: unexpected symbol near '='"), std::string::npos)
        << broken.out;
    // The other file still ran.
    EXPECT_NE(broken.out.find("2 files, 1 passed, 0 failed, 1 errors"), std::string::npos)
        << broken.out;
    const Element root = XmlReader(ReadText(Path("broken.xml"))).Document();
    EXPECT_EQ(root.attributes.at("errors"), "1");

    struct Usage {
        std::string arguments;
        std::string error;
    };
    const Usage usages[] = {
        {"--pattern nothing_matches", "no test files"},
        {"--frobnicate", "frobnicate"},
    };
    for (const Usage& usage : usages) {
        SCOPED_TRACE(usage.arguments);
        const Outcome run = Test(usage.arguments);
        EXPECT_EQ(run.exitCode, 2) << run.out << run.err;
        EXPECT_NE(run.err.find(usage.error), std::string::npos) << run.err;
    }
}

// The helpers' examples in docs/testing.md pass against the example game's modules.
TEST_F(TestCommandTest, TheDocumentedHelperExamplesPass) {
    const std::string doc = ReadText(testing::SourceDir() + "/docs/testing.md");
    const std::string open = "```lua\n";
    const auto start = doc.find(open);
    ASSERT_NE(start, std::string::npos);
    const auto end = doc.find("```", start + open.size());
    dir_.Write("docs_test.lua", doc.substr(start + open.size(), end - start - open.size()));
    const Outcome run =
        testing::RunTessel(dir_.path(), "test " + testing::SourceDir() + "/examples/game --file " +
                                            Path("docs_test.lua"));
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("1 file, 6 passed, 0 failed, 0 errors"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace Tessel
