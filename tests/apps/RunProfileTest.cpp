// tessel run --profile: the profile names the hot script line, is a well-formed speedscope
// file, its page carries every frame, and budgets fail a run naming the frame.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/launch/Command.h"
#include "tests/scripts/ScriptFixtures.h"

namespace Tessel {
namespace {

using Json = nlohmann::json;
using testing::Outcome;
using testing::ReadText;
using testing::TempDir;

// Line 3 is the hot loop; the handler starts on line 8. Beat 6 is slow on purpose: it
// spins for 40 ms of wall time. The table built on line 13 stays alive (about 3 MB), and
// a bundle cache entry is added.
constexpr const char kHotGame[] = R"(local function hot(n)
  local s = 0
  for i = 1, n do s = s + math.sin(i) * i end
  return s
end
local beats, kept = 0, {}
function GameStart()
  UpdateBeat:Add(function()
    beats = beats + 1
    hot(400000)
    if beats == 6 then
      local t = os.clock() while os.clock() - t < 0.04 do end
      for i = 1, 100000 do kept[i] = { i, i } end
      Tessel.ResourceCacheManager.Instance:SetAsst(Tessel.AssetInfo.New("profiled/entry", nil))
    end
    if beats == 20 then Engine.Application.Quit() end
  end)
end
)";

// Work the frame's loops call out to, each on a known line: a scripted component's hook
// (line 4), a timer's handler (line 9), a cooldown's finish handler (line 10), a tween's
// completion callback (line 14) and a coroutine waiting on line 18.
constexpr const char kLoopsGame[] = R"(local frames = 0
local Mover = {}
Mover.__index = Mover
function Mover:onUpdate() self.x = self.x + 1 end
function GameStart()
  local holder = Engine.SceneObject.New("Movers")
  holder:AddComponent(ScriptedComponent):SetLuaTableCallback(setmetatable({ x = 0 }, Mover))
  local timer = Tessel.CSTimer.Instance
  timer:SetupTimer("tick", function() frames = frames + 1 end, 0, true)
  timer:SetupCoolDown("once", 0.1, nil, function() frames = frames + 0 end, 0, true)
  local spinner = Engine.SceneObject.New("Spinner")
  local tweens = LuaCallTween.New()
  local spin = tweens:DoBlendableRotateBy(spinner.transform, 90, 0.1, false)
  tweens:TweenAddCallBack(spin, function() frames = frames + 0 end)
  StartCoroutine(function()
    while true do
      local waited = frames
      WaitForSeconds(0.05)
    end
  end)
  UpdateBeat:Add(function() if frames >= 30 then Engine.Application.Quit() end end)
end
)";

class RunProfileTest : public ::testing::Test {
  protected:
    void SetUp() override { Pack(kHotGame); }

    void Pack(const char* entry) {
        dir_.Write("src/GameLaunch.lua", entry);
        const Outcome packed =
            Tessel("pack " + Path("src") + " " + Path("game") + "/gameres/script");
        ASSERT_EQ(packed.exitCode, 0) << packed.err;
    }

    std::string Path(const std::string& relative) const {
        return (dir_.path() / relative).string();
    }
    Outcome Tessel(const std::string& arguments) const {
        return testing::RunTessel(dir_.path(), arguments);
    }
    Outcome Profile(const std::string& extra = "") const {
        return Tessel("run " + Path("game") + " --fast --persistent " + Path("persistent") +
                      " --profile " + Path("out.json") + " " + extra);
    }

    TempDir dir_;
};

// The rules of the speedscope file format that its viewer relies on.
void ExpectSpeedscope(const Json& file) {
    ASSERT_TRUE(file.is_object());
    EXPECT_EQ(file.value("$schema", ""), "https://www.speedscope.app/file-format-schema.json");
    const Json& frames = file.at("shared").at("frames");
    ASSERT_TRUE(frames.is_array());
    for (const Json& frame : frames) {
        ASSERT_TRUE(frame.at("name").is_string());
        if (frame.contains("line")) {
            EXPECT_TRUE(frame.at("line").is_number_integer() && frame.contains("file")) << frame;
        }
    }
    auto validIndex = [&](const Json& index) {
        return index.is_number_integer() && index.get<long>() >= 0 &&
               index.get<std::size_t>() < frames.size();
    };
    std::set<std::string> types;
    for (const Json& profile : file.at("profiles")) {
        const std::string type = profile.at("type");
        types.insert(type);
        EXPECT_EQ(profile.at("unit"), "milliseconds");
        const double start = profile.at("startValue"), end = profile.at("endValue");
        EXPECT_LE(start, end);
        if (type == "sampled") {
            ASSERT_EQ(profile.at("samples").size(), profile.at("weights").size());
            for (const Json& stack : profile.at("samples"))
                for (const Json& index : stack)
                    EXPECT_TRUE(validIndex(index)) << index;
            for (const Json& weight : profile.at("weights"))
                EXPECT_GT(weight.get<double>(), 0);
            continue;
        }
        ASSERT_EQ(type, "evented");
        // Events in time order, every close matching the innermost open frame.
        std::vector<long> open;
        double last = start;
        for (const Json& event : profile.at("events")) {
            ASSERT_TRUE(validIndex(event.at("frame"))) << event;
            const double at = event.at("at");
            EXPECT_GE(at, last) << event;
            EXPECT_LE(at, end) << event;
            last = at;
            if (event.at("type") == "O") {
                open.push_back(event.at("frame"));
            } else {
                ASSERT_EQ(event.at("type"), "C");
                ASSERT_FALSE(open.empty()) << event;
                EXPECT_EQ(open.back(), event.at("frame").get<long>()) << event;
                open.pop_back();
            }
        }
        EXPECT_TRUE(open.empty());
    }
    EXPECT_EQ(types, (std::set<std::string>{"sampled", "evented"}));
}

// The frames of the timeline: "frame N" at the outermost level, in order.
std::vector<std::string> TimelineFrames(const Json& file) {
    std::vector<std::string> names;
    int depth = 0;
    for (const Json& profile : file.at("profiles")) {
        if (profile.at("type") != "evented")
            continue;
        for (const Json& event : profile.at("events")) {
            if (event.at("type") == "O" && depth++ == 0)
                names.push_back(
                    file["shared"]["frames"][event.at("frame").get<std::size_t>()].at("name"));
            if (event.at("type") == "C")
                --depth;
        }
    }
    return names;
}

// The chart data the page carries.
Json PageData(const std::string& html) {
    const std::string open = "<script type=\"application/json\" id=\"profile-data\">";
    const auto start = html.find(open);
    const auto end = html.find("</script>", start);
    if (start == std::string::npos || end == std::string::npos)
        return nullptr;
    return Json::parse(html.substr(start + open.size(), end - start - open.size()));
}

TEST_F(RunProfileTest, ProfileNamesTheHotLineAndCarriesEveryFrame) {
    const Outcome run = Profile();
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Json file = Json::parse(ReadText(Path("out.json")));
    ExpectSpeedscope(file);

    const Outcome summary = Tessel("profile summary " + Path("out.json"));
    ASSERT_EQ(summary.exitCode, 0) << summary.err;
    const std::string firstLine = "top lines by self time (sampled):\n  ";
    ASSERT_EQ(summary.out.rfind(firstLine, 0), 0u) << summary.out;
    const std::string top = summary.out.substr(
        firstLine.size(), summary.out.find('\n', firstLine.size()) - firstLine.size());
    EXPECT_NE(top.find("ms  GameLaunch.lua:3"), std::string::npos) << summary.out;
    // The slow beat's frame is the heaviest, led by its handler.
    const auto heaviest = summary.out.find("heaviest frames:\n  frame ");
    ASSERT_NE(heaviest, std::string::npos) << summary.out;
    const std::string afterHeaviest = summary.out.substr(heaviest);
    const auto handler = afterHeaviest.find('\n', afterHeaviest.find('\n') + 1);
    EXPECT_NE(afterHeaviest.substr(handler, 50).find("UpdateBeat GameLaunch.lua:8"),
              std::string::npos)
        << summary.out;

    const std::vector<std::string> frames = TimelineFrames(file);
    ASSERT_FALSE(frames.empty());
    for (std::size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(frames[i], "frame " + std::to_string(i + 1));

    const Json page = PageData(ReadText(Path("out.json.html")));
    ASSERT_TRUE(page.is_object());
    ASSERT_EQ(page.at("frames").size(), frames.size());
    std::vector<double> heaps;
    std::vector<int> cacheEntries;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const Json& frame = page["frames"][i];
        EXPECT_EQ(frame.at("n"), i + 1);
        double sum = 0;
        for (const auto& [kind, ms] : frame.at("kinds").items())
            sum += ms.get<double>();
        EXPECT_NEAR(sum, frame.at("ms").get<double>(), 1e-6) << frame;
        heaps.push_back(frame.at("heapMb"));
        cacheEntries.push_back(frame.at("cacheEntries"));
    }
    EXPECT_EQ(page.at("topLines")[0][0], "GameLaunch.lua:3");
    // One frame, the slow beat's, adds the cache entry and keeps 3 MB more on the heap.
    std::vector<std::size_t> grown;
    for (std::size_t i = 1; i < cacheEntries.size(); ++i)
        if (cacheEntries[i] != cacheEntries[i - 1])
            grown.push_back(i);
    ASSERT_EQ(grown.size(), 1u);
    EXPECT_EQ(cacheEntries[grown[0]] - cacheEntries[grown[0] - 1], 1);
    EXPECT_GT(heaps[grown[0]] - heaps[grown[0] - 1], 2.0);
    EXPECT_EQ(ReadText(Path("out.json.html")).find("http"), std::string::npos)
        << "the page must not reach the network";
}

// The timeline's entries by name, and the kinds the page's chart stacks.
std::set<std::string> TimelineEntries(const Json& file) {
    std::set<std::string> names;
    for (const Json& profile : file.at("profiles"))
        if (profile.at("type") == "evented")
            for (const Json& event : profile.at("events"))
                names.insert(
                    file["shared"]["frames"][event.at("frame").get<std::size_t>()].at("name"));
    return names;
}

TEST_F(RunProfileTest, CallsFromTheFrameLoopsAreTimedAndNamedByTheirLine) {
    Pack(kLoopsGame);
    const Outcome run = Profile();
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Json file = Json::parse(ReadText(Path("out.json")));
    ExpectSpeedscope(file);
    const std::set<std::string> entries = TimelineEntries(file);
    for (const char* expected :
         {"component GameLaunch.lua:4", "timer tick GameLaunch.lua:9",
          "timer once GameLaunch.lua:10", "tween GameLaunch.lua:14", "coroutine GameLaunch.lua:18"})
        EXPECT_TRUE(entries.contains(expected)) << expected << " is not in the timeline";
    std::set<std::string> kinds;
    const Json page = PageData(ReadText(Path("out.json.html")));
    for (const Json& frame : page.at("frames"))
        for (const auto& [kind, ms] : frame.at("kinds").items())
            kinds.insert(kind);
    for (const char* expected : {"component", "timer", "tween", "coroutine", "UpdateBeat"})
        EXPECT_TRUE(kinds.contains(expected)) << expected << " is not a kind of the chart";
}

TEST_F(RunProfileTest, BudgetsFailTheRunNamingTheFrame) {
    struct Case {
        std::string options;
        int exitCode;
        std::string named;  // in stderr
    };
    const Case cases[] = {
        // Past the launch frames, whose host start can be slow on a loaded or sanitized build.
        {"--budget frame_ms=30 --budget-warmup 5", 5, "over frame_ms=30"},
        {"--budget frame_ms=30 --budget-warmup 1000", 0, ""},
        {"--budget frame_ms=5000", 0, ""},
        {"--budget lua_heap_mb=2", 5, "over lua_heap_mb=2"},
        {"--budget frame_ms=5000,lua_heap_mb=512", 0, ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.options);
        const Outcome run = Profile(test.options);
        EXPECT_EQ(run.exitCode, test.exitCode) << run.err;
        if (test.exitCode == 0) {
            EXPECT_EQ(run.err.find("budget exceeded"), std::string::npos) << run.err;
            continue;
        }
        EXPECT_NE(run.err.find(test.named), std::string::npos) << run.err;
        // The frame named is the slow beat's, with its handler among the heaviest entries;
        // the profile is written all the same.
        const std::string heaviest = Tessel("profile summary " + Path("out.json")).out;
        const auto name = heaviest.find("heaviest frames:\n  ") + 19;
        const std::string frame = heaviest.substr(name, heaviest.find(':', name) - name);
        EXPECT_NE(run.err.find("budget exceeded in " + frame + ":"), std::string::npos)
            << run.err << heaviest;
        EXPECT_NE(run.err.find("UpdateBeat GameLaunch.lua:8"), std::string::npos) << run.err;
    }
}

TEST_F(RunProfileTest, MistakesInTheOptionsAreUsageErrors) {
    const char* const cases[] = {
        "--budget frame_ms",     "--budget frame_ms=-3", "--budget speed=3",
        "--budget frame_ms=16x", "--budget-warmup -1",
    };
    for (const char* options : cases) {
        SCOPED_TRACE(options);
        const Outcome run = Profile(options);
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_NE(run.err.find("--budget"), std::string::npos) << run.err;
    }
    dir_.Write("not-a-profile.json", R"({"profiles": 3})");
    const Outcome summary = Tessel("profile summary " + Path("not-a-profile.json"));
    EXPECT_EQ(summary.exitCode, 1);
    EXPECT_NE(summary.err.find("not-a-profile.json"), std::string::npos) << summary.err;
}

}  // namespace
}  // namespace Tessel
