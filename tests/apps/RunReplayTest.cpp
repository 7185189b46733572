// tessel run --record / --replay against loopback servers: a networked game recorded in
// real time replays with the servers gone, giving the same log and screenshot; a replay
// whose game asks for something else, or whose journal was cut short, stops with exit
// status 4 and one line naming the frame.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bytes/ZipLibUtils.h"
#include "tests/launch/Command.h"
#include "tests/scripts/ScriptFixtures.h"
#include "tests/support/FrameServer.h"
#include "tests/support/HttpTestServer.h"

namespace Tessel {
namespace {

using testing::Outcome;
using testing::TempDir;

// The game: connects and echoes two messages, downloads a gzip JSON file, asks the SDK
// for a rewarded video (answered on the simulator's thread), and logs random numbers and
// the clocks. Its fourth argument changes what it asks for on purpose.
constexpr const char kGame[] = R"(
local cjson = require "cjson"
local host, port, base, mode = arg[1], tonumber(arg[2]), arg[3], arg[4]
local function Log(format, ...)
  TesselDebug.Log(string.format("net %d ", Engine.Time.frameCount) .. string.format(format, ...))
end
local client, http, sdk
local Game = {}

local function Send(oid, text)
  local packet = Tessel.ByteMsgPacket.GetInstance()
  packet.Oid = oid
  packet:SetSendData(text)
  client:SendMsg(packet)
end

function Game:OnConnect(socketType, success)
  Log("connected %s", tostring(success))
  if not success then return end
  Send(1, mode == "other-bytes" and "echo X" or "echo 1")
  Send(2, "echo 2")
  local path = mode == "other-url" and "/other.json.gz" or "/data.json.gz"
  http:DownLoad(base .. path, function(bytes)
    Log("json %s", cjson.decode(bytes:ToUTF8String()).name)
  end, nil, function(message) Log("json failed %s", message) end, true)
  sdk:CallSDK("ShowRewardVideoAd", "{}")
end

function Game:onSdkCallback(json)
  Log("sdk %s", cjson.decode(json).func)
end

function GameStart()
  Log("random %d %d time %d date %s clock %s", math.random(1000000), math.random(1000000),
    os.time(), os.date("%Y-%m-%d %H:%M:%S"), tostring(os.clock() >= 0))
  http = Tessel.HttpController.Instance
  http:Setup()
  sdk = Engine.SceneObject.New("Sdk"):AddComponent(Tessel.ScriptedZendroSdk)
  sdk:SetLuaTableCallback(Game)
  client = Tessel.SocketClient.New(1, function(packet)
    Log("reply oid %d size %d", packet.Oid, packet.Size)
  end)
  client:SetConnectCallback(Game.OnConnect, Game)
  UpdateBeat:Add(function()
    client:Update()
    if Engine.Time.frameCount % 20 == 0 then Log("tick %.4f", Engine.Time.time) end
  end)
  client:Connect(host, port)
end
)";

testing::FrameServer::Session Echo() {
    return [](testing::FrameConnection& connection) {
        testing::WireFrame frame;
        while (connection.ReadFrame(frame))
            if (!connection.WriteFrame(frame))
                return;
    };
}

class RunReplayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        http_->server().Get("/data.json.gz", [](const httplib::Request&, httplib::Response& out) {
            const std::string json = R"({"name":"recorded","items":[1,2,3]})";
            const auto packed = ZipLibUtils::Compress(
                reinterpret_cast<const std::uint8_t*>(json.data()), json.size());
            out.set_content(std::string(packed->begin(), packed->end()), "application/gzip");
        });
        // The HTTP-DNS resolver: every name is this server.
        http_->server().Get("/d", [this](const httplib::Request&, httplib::Response& out) {
            out.set_content(http_->Url("").substr(std::string("http://").size()), "text/plain");
        });
        http_->Start();
        socketPort_ = sockets_->port();
        httpBase_ = http_->Url("");
        Pack(kGame);
        dir_.Write("sdk.json", R"({"thread": "sdk", "delay_ms": 100,
            "answers": {"ShowRewardVideoAd": {"callback": "onReward", "args": []}}})");
    }

    void Pack(const std::string& game) const {
        dir_.Write("src/GameLaunch.lua", game);
        const Outcome pack = testing::RunTessel(
            dir_.path(), "pack " + (dir_.path() / "src").string() + " " +
                             (dir_.path() / "game" / "gameres" / "script").string());
        ASSERT_EQ(pack.exitCode, 0) << pack.err;
    }

    Outcome Run(const std::string& options, const std::string& mode = "") const {
        return testing::RunTessel(dir_.path(),
                                  "run " + (dir_.path() / "game").string() + " --frames 90 " +
                                      "--persistent " + (dir_.path() / "persistent").string() +
                                      " --sdk " + (dir_.path() / "sdk.json").string() + " " +
                                      options + " -- 127.0.0.1 " + std::to_string(socketPort_) +
                                      " " + httpBase_ + " " + mode,
                                  environment_);
    }

    // Records a real-time run; the servers are gone afterwards.
    Outcome Record(const std::string& options = "") {
        const Outcome recorded = Run("--record " + Journal() + " " + options);
        sockets_.reset();
        http_.reset();
        return recorded;
    }

    std::string Journal() const { return (dir_.path() / "session.tsr").string(); }
    std::string Path(const char* name) const { return (dir_.path() / name).string(); }

    TempDir dir_;
    std::unique_ptr<testing::FrameServer> sockets_ = std::make_unique<testing::FrameServer>(Echo());
    std::unique_ptr<testing::HttpTestServer> http_ = std::make_unique<testing::HttpTestServer>();
    int socketPort_ = 0;
    std::string httpBase_;
    std::string environment_;
};

// The SDK listeners' own lines ("OnRewardListener_onReward ") are printed where the SDK
// answers; a replay hands the recorded answer over where it reaches the script.
std::string WithoutListenerLines(const std::string& out) {
    std::string kept;
    std::istringstream stream(out);
    for (std::string line; std::getline(stream, line);)
        if (line.find("Listener_on") == std::string::npos)
            kept += line + "\n";
    return kept;
}

TEST_F(RunReplayTest, RealTimeRunReplaysWithoutServersToTheSameLogAndScreenshot) {
    const std::string shotPath = Path("shot.png");
    const Outcome recorded = Record("--screenshot " + shotPath);
    const std::string shot = testing::ReadText(shotPath);
    std::filesystem::remove(shotPath);
    ASSERT_EQ(recorded.exitCode, 0) << recorded.err;
    for (const char* expected : {"connected true", "reply oid 1 size 18", "reply oid 2 size 18",
                                 "json recorded", "sdk ShowRewardVideoAd", "net 2 random"})
        EXPECT_NE(recorded.out.find(expected), std::string::npos) << expected << "\n"
                                                                  << recorded.out;

    const Outcome replayed = Run("--replay " + Journal() + " --screenshot " + shotPath);
    ASSERT_EQ(replayed.exitCode, 0) << replayed.err;
    EXPECT_EQ(WithoutListenerLines(recorded.out), replayed.out);
    EXPECT_FALSE(shot.empty());
    EXPECT_EQ(shot, testing::ReadText(shotPath));
}

// A host name the system resolver does not know is looked up with HTTP-DNS: both answers
// are journaled, so the replay needs neither.
TEST_F(RunReplayTest, HostLookupsAndHttpDnsAnswersReplay) {
    const std::string authority = http_->Url("").substr(std::string("http://").size());
    environment_ = "TESSEL_HTTPDNS_ADDRESS=" + authority;
    httpBase_ = "http://tessel-replay.invalid:" + authority.substr(authority.find(':') + 1);
    const Outcome recorded = Record("--fast");
    ASSERT_EQ(recorded.exitCode, 0) << recorded.err;
    for (const char* expected : {"GetHttpDns host=tessel-replay.invalid", "json recorded"})
        EXPECT_NE(recorded.out.find(expected), std::string::npos) << expected << "\n"
                                                                  << recorded.out;
    const std::string inspected =
        testing::RunTessel(dir_.path(), "replay inspect " + Journal()).out;
    EXPECT_NE(inspected.find("  host lookup: 1 events"), std::string::npos) << inspected;
    EXPECT_NE(inspected.find("  http request: 2 events"), std::string::npos) << inspected;
    const Outcome replayed = Run("--replay " + Journal());
    ASSERT_EQ(replayed.exitCode, 0) << replayed.err;
    EXPECT_EQ(WithoutListenerLines(recorded.out), replayed.out);
}

TEST_F(RunReplayTest, FastRunReplaysToTheSameLog) {
    const Outcome recorded = Record("--fast");
    ASSERT_EQ(recorded.exitCode, 0) << recorded.err;
    const Outcome replayed = Run("--replay " + Journal());
    ASSERT_EQ(replayed.exitCode, 0) << replayed.err;
    EXPECT_EQ(WithoutListenerLines(recorded.out), replayed.out);
}

TEST_F(RunReplayTest, AReplayThatDivergesStopsWithItsFrameAndExitStatus4) {
    const Outcome recorded = Record();
    ASSERT_EQ(recorded.exitCode, 0) << recorded.err;
    // The frame the game connected in: the requests and sends follow in it.
    const auto at = recorded.out.find(" connected true");
    ASSERT_NE(at, std::string::npos) << recorded.out;
    const std::string frame = recorded.out.substr(recorded.out.rfind("net ", at) + 4,
                                                  at - recorded.out.rfind("net ", at) - 4);

    // The frame named is the game's frame counter plus one: the run counts from 1, the
    // engine's frameCount from 0.
    const std::string diverged =
        "tessel: replay diverged in frame " + std::to_string(std::stoi(frame) + 1) + ": ";
    struct Case {
        const char* mode;
        std::string message;
    };
    for (const Case& c : {
             Case{"other-bytes", diverged + "expected socket 1 frame of 22 bytes \"echo 1\", got "
                                            "socket 1 frame of 22 bytes \"echo X\" (at "
                                            "GameLaunch.lua:14)"},
             Case{"other-url", diverged + "expected http request GET " + httpBase_ +
                                   "/data.json.gz, got http request GET " + httpBase_ +
                                   "/other.json.gz (at GameLaunch.lua:"},
         }) {
        const Outcome replayed = Run("--replay " + Journal(), c.mode);
        EXPECT_EQ(replayed.exitCode, 4) << c.mode << "\n" << replayed.err;
        EXPECT_NE(replayed.err.find(c.message), std::string::npos) << c.mode << "\n"
                                                                   << replayed.err;
        // Nothing after the divergent frame.
        EXPECT_EQ(replayed.out.find("tick"), std::string::npos) << replayed.out;
    }
}

TEST_F(RunReplayTest, WithContinueADivergenceIsWarnedAboutAndTheRunGoesOnLive) {
    ASSERT_EQ(Record().exitCode, 0);
    const Outcome replayed = Run("--replay " + Journal() + " --continue", "other-url");
    EXPECT_EQ(replayed.exitCode, 0) << replayed.err;
    EXPECT_NE(replayed.err.find("tessel: warning: replay diverged in frame "), std::string::npos)
        << replayed.err;
    EXPECT_NE(replayed.err.find("; going on with the live outside (--continue)"), std::string::npos)
        << replayed.err;
    // The request went out for real, found no server and is tried again.
    EXPECT_NE(replayed.out.find("Try again Link url : " + httpBase_ + "/other.json.gz"),
              std::string::npos)
        << replayed.out;
    EXPECT_NE(replayed.out.find("net 80 tick"), std::string::npos) << replayed.out;
}

// Input the timeline fed is journaled: the replay needs no --input to see it.
TEST_F(RunReplayTest, InputFedWhileRecordingIsReplayedWithoutTheTimeline) {
    Pack(R"(
function GameStart()
  UpdateBeat:Add(function()
    local frame = Engine.Time.frameCount
    if Engine.Input.GetKeyDown("space") then TesselDebug.Log("net " .. frame .. " space") end
    for i = 0, Engine.Input.touchCount - 1 do
      local touch = Engine.Input.GetTouch(i)
      TesselDebug.Log(string.format("net %d touch %d at %.1f,%.1f phase %d", frame,
        touch.fingerId, touch.position.x, touch.position.y, touch.phase))
    end
  end)
end
)");
    dir_.Write("input.json", R"({"actions": [
{"frame": 10, "action": "Key", "key": "space"},
{"frame": 12, "action": "TouchDown", "finger": 1, "at": [30, 20]},
{"frame": 13, "action": "TouchMove", "finger": 1, "at": [35, 22]},
{"frame": 14, "action": "TouchUp", "finger": 1, "at": [35, 22]}
]})");
    const Outcome recorded = Record("--fast --input " + (dir_.path() / "input.json").string());
    ASSERT_EQ(recorded.exitCode, 0) << recorded.err;
    for (const char* expected : {" space", "touch 1 at 30.0,20.0 phase 0",
                                 "touch 1 at 35.0,22.0 phase 1", "touch 1 at 35.0,22.0 phase 3"})
        EXPECT_NE(recorded.out.find(expected), std::string::npos) << expected << "\n"
                                                                  << recorded.out;
    const Outcome replayed = Run("--replay " + Journal());
    ASSERT_EQ(replayed.exitCode, 0) << replayed.err;
    EXPECT_EQ(recorded.out, replayed.out);
}

TEST_F(RunReplayTest, AJournalCutShortReplaysUpToItsLastWholeFrameAndSaysSo) {
    const Outcome recorded = Record();
    ASSERT_EQ(recorded.exitCode, 0) << recorded.err;
    const std::string whole = testing::ReadText(Journal());
    // Inside the last frame's record, inside the end record, and between two records.
    const std::size_t endRecord = 2;
    struct Case {
        std::size_t size;
        const char* why;
    };
    for (const auto& [size, why] : {Case{whole.size() - endRecord - 1, "(cut short after byte "},
                                    Case{whole.size() - 1, "(cut short after byte "},
                                    Case{whole.size() - endRecord, "(no end record)"}}) {
        std::ofstream(Journal(), std::ios::binary | std::ios::trunc) << whole.substr(0, size);
        const Outcome replayed = Run("--replay " + Journal());
        EXPECT_EQ(replayed.exitCode, 4) << size << " of " << whole.size() << "\n" << replayed.err;
        EXPECT_NE(replayed.err.find("session.tsr ends after frame "), std::string::npos)
            << replayed.err;
        EXPECT_NE(replayed.err.find(why), std::string::npos) << replayed.err;
        EXPECT_NE(replayed.err.find("); replayed up to there"), std::string::npos) << replayed.err;
        // Up to there, the same lines.
        EXPECT_TRUE(WithoutListenerLines(recorded.out).starts_with(replayed.out))
            << recorded.out << "\n---\n"
            << replayed.out;
        EXPECT_NE(replayed.out.find("net 80 tick"), std::string::npos) << replayed.out;
    }
}

TEST_F(RunReplayTest, JournalsAReplayCannotUseAndOptionsThatDoNotFitAreOneLineErrors) {
    ASSERT_EQ(Record("--fast").exitCode, 0);
    const std::string late = Path("late.tsr");
    ASSERT_EQ(
        testing::RunTessel(dir_.path(), "replay cut " + Journal() + " --frames 3-90 -o " + late)
            .exitCode,
        0);
    dir_.Write("not.tsr", "hello");
    struct Case {
        std::string options;
        int exitCode;
        std::string message;
    };
    for (const Case& c : {
             Case{"--continue", 2, "tessel: --continue requires --replay"},
             Case{"--record " + Path("x.tsr") + " --replay " + Journal(), 2,
                  "tessel: --record excludes --replay"},
             Case{"--replay " + Path("not.tsr"), 1, "not.tsr: not a session journal"},
             Case{"--replay " + late, 1,
                  "late.tsr begins at frame 3; a replay starts at frame 1 (cut with --frames 1-N)"},
         }) {
        const Outcome run = Run(c.options);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.options << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.options << "\n" << run.err;
    }
}

}  // namespace
}  // namespace Tessel
