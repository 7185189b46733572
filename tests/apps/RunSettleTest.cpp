// tessel run --fast with outside I/O: the frame loop waits for sockets, web requests, pool
// work and SDK answers to settle, so a networked game against loopback peers logs the
// same lines in the same frames every run.

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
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

// Socket peer: echoes every frame; a frame with oid 99 is answered by a burst of 250
// frames (oid 500) written at once; a frame with oid 77 is never answered.
testing::FrameServer::Session EchoAndBurst() {
    return [](testing::FrameConnection& connection) {
        testing::WireFrame frame;
        while (connection.ReadFrame(frame)) {
            if (frame.oid == 77)
                continue;
            if (frame.oid != 99) {
                if (!connection.WriteFrame(frame))
                    return;
                continue;
            }
            testing::Bytes burst;
            for (int i = 0; i < 250; ++i) {
                const testing::Bytes one = testing::EncodeFrame(testing::WireFrame::With(
                    500, testing::Bytes(40, static_cast<std::uint8_t>(i))));
                burst.insert(burst.end(), one.begin(), one.end());
            }
            if (!connection.Write(burst))
                return;
        }
    };
}

// The game: connects, sends three echoes and the burst request, downloads a gzip JSON
// file and a body that arrives slowly, asks the SDK for a rewarded video (answered on the
// simulator's thread), and does it all again in frame 40. Every line names its frame.
constexpr const char kGame[] = R"(
local cjson = require "cjson"
local host, port, base, silent = arg[1], tonumber(arg[2]), arg[3], arg[4] == "silent"
local function Log(format, ...)
  TesselDebug.Log(string.format("net %d ", Engine.Time.frameCount) .. string.format(format, ...))
end
local client, http, sdk
local replies, burst = 0, 0
local Game = {}

local function Send(oid, text)
  local packet = Tessel.ByteMsgPacket.GetInstance()
  packet.Oid = oid
  packet:SetSendData(text)
  client:SendMsg(packet)
end

local function Round(round)
  if silent then
    Send(77, "anyone?")
    return
  end
  for i = 1, 3 do Send(i, "echo " .. round .. "." .. i) end
  Send(99, "burst please")
  http:DownLoad(base .. "/data.json.gz", function(bytes)
    Log("json %s", cjson.decode(bytes:ToUTF8String()).name)
  end, nil, function(message) Log("json failed %s", message) end, true)
  http:DownLoad(base .. "/slow", function(bytes) Log("slow body %d bytes", bytes.Length) end,
    nil, function(message) Log("slow failed %s", message) end)
  sdk:CallSDK("ShowRewardVideoAd", "{}")
end

function Game:OnConnect(socketType, success)
  Log("connected %s", tostring(success))
  if success then Round(1) end
end

function Game:onSdkCallback(json)
  Log("sdk %s", cjson.decode(json).func)
end

function GameStart()
  http = Tessel.HttpController.Instance
  http:Setup()
  sdk = Engine.SceneObject.New("Sdk"):AddComponent(Tessel.ScriptedZendroSdk)
  sdk:SetLuaTableCallback(Game)
  client = Tessel.SocketClient.New(1, function(packet)
    replies = replies + 1
    if packet.Oid ~= 500 then
      Log("reply %d oid %d size %d", replies, packet.Oid, packet.Size)
    else
      burst = burst + 1
      if burst % 50 == 0 then Log("burst %d", burst) end
    end
  end)
  client:SetConnectCallback(Game.OnConnect, Game)
  UpdateBeat:Add(function()
    client:Update()
    if Engine.Time.frameCount == 40 then Round(2) end
  end)
  client:Connect(host, port)
end
)";

class RunSettleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        http_.server().Get("/data.json.gz", [](const httplib::Request&, httplib::Response& out) {
            const std::string json = R"({"name":"settled","items":[1,2,3]})";
            const auto packed = ZipLibUtils::Compress(
                reinterpret_cast<const std::uint8_t*>(json.data()), json.size());
            out.set_content(std::string(packed->begin(), packed->end()), "application/gzip");
        });
        http_.server().Get("/slow", [](const httplib::Request&, httplib::Response& out) {
            out.set_content_provider(4 * 1000, "application/octet-stream",
                                     [](std::size_t, std::size_t, httplib::DataSink& sink) {
                                         std::this_thread::sleep_for(std::chrono::milliseconds(15));
                                         const std::string chunk(1000, 's');
                                         return sink.write(chunk.data(), chunk.size());
                                     });
        });
        http_.Stall("/stall");
        http_.Start();
        dir_.Write("src/GameLaunch.lua", kGame);
        dir_.Write("sdk.json", R"({"thread": "sdk", "delay_ms": 100,
            "answers": {"ShowRewardVideoAd": {"callback": "onReward", "args": []}}})");
        const Outcome pack = testing::RunTessel(
            dir_.path(), "pack " + (dir_.path() / "src").string() + " " +
                             (dir_.path() / "game" / "gameres" / "script").string());
        ASSERT_EQ(pack.exitCode, 0) << pack.err;
    }

    // A --fast run of the game; `options` go before the game's arguments.
    Outcome Run(const std::string& options, const std::string& mode = "") const {
        return testing::RunTessel(
            dir_.path(), "run " + (dir_.path() / "game").string() + " --fast --frames 90 " +
                             "--persistent " + (dir_.path() / "persistent").string() + " --sdk " +
                             (dir_.path() / "sdk.json").string() + " " + options +
                             " -- 127.0.0.1 " + std::to_string(sockets_.port()) + " " +
                             http_.Url("") + " " + mode);
    }

    static std::vector<std::string> GameLines(const std::string& out) {
        std::vector<std::string> lines;
        std::istringstream stream(out);
        for (std::string line; std::getline(stream, line);)
            if (line.starts_with("net "))
                lines.push_back(line);
        return lines;
    }

    TempDir dir_;
    testing::FrameServer sockets_{EchoAndBurst()};
    testing::HttpTestServer http_;
};

TEST_F(RunSettleTest, TwoRunsAgainstLoopbackPeersLogTheSameLinesInTheSameFrames) {
    const std::string shot = (dir_.path() / "shot.png").string();
    const Outcome first = Run("--screenshot " + shot);
    const std::string firstShot = testing::ReadText(shot);
    const Outcome second = Run("--screenshot " + shot);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(first.out, second.out);
    EXPECT_FALSE(firstShot.empty());
    EXPECT_EQ(firstShot, testing::ReadText(shot));
    EXPECT_EQ(first.err.find("settling"), std::string::npos) << first.err;
    // Everything arrived, both rounds: 3 echoes + 250 burst frames each.
    const std::vector<std::string> lines = GameLines(first.out);
    const std::string all = first.out;
    for (const char* expected :
         {"connected true", "reply 3 oid 3", "burst 250", "reply 256 oid 3", "burst 500",
          "json settled", "slow body 4000 bytes", "sdk ShowRewardVideoAd"})
        EXPECT_NE(all.find(expected), std::string::npos) << expected << "\n" << all;
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line.find("sdk ShowRewardVideoAd") != std::string::npos;
                            }),
              2)
        << all;
}

TEST_F(RunSettleTest, PeerThatNeverAnswersCostsOneQuietWindowNotTheBound) {
    // With an hour's bound a wait for the silent peer would outlast the test's timeout.
    const Outcome run = Run("--settle 20 --settle-bound 3600", "silent");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("connected true"), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find("settling"), std::string::npos) << run.err;
}

TEST_F(RunSettleTest, WorkStillBusyAtTheBoundIsNamedOnceAndTheRunGoesOn) {
    dir_.Write("src/GameLaunch.lua", std::string(R"(
function GameStart()
  local http = Tessel.HttpController.Instance
  http:Setup()
  http:DownLoad(arg[3] .. "/stall", function() end, nil, function() end)
  UpdateBeat:Add(function()
    if Engine.Time.frameCount % 30 == 0 then
      TesselDebug.Log("net " .. Engine.Time.frameCount)
    end
  end)
end
)"));
    const Outcome pack =
        testing::RunTessel(dir_.path(), "pack " + (dir_.path() / "src").string() + " " +
                                            (dir_.path() / "game" / "gameres" / "script").string());
    ASSERT_EQ(pack.exitCode, 0) << pack.err;
    const Outcome run = Run("--settle-bound 0.2");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string all = run.out + run.err;
    const std::string warning =
        "settling: still busy after 200 ms, going on without waiting for: web requests";
    const auto at = all.find(warning);
    ASSERT_NE(at, std::string::npos) << all;
    EXPECT_EQ(all.find("settling:", at + 1), std::string::npos) << all;
    EXPECT_EQ(GameLines(run.out), (std::vector<std::string>{"net 30", "net 60"}));
}

}  // namespace
}  // namespace Tessel
