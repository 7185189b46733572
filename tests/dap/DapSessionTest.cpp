// tessel run --dap driven by a debug adapter client over loopback: breakpoints where the
// game's code runs (beats, a coroutine, a timer), conditions and logpoints, steps,
// variables, evaluation, pause in an endless loop, exception stops, disconnect and
// terminate, a second client, and bad input.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

#include "tests/dap/DapClient.h"
#include "tests/dap/DebuggeeGame.h"
#include "tests/dap/GameProcess.h"
#include "tests/launch/Command.h"
#include "tests/scripts/ScriptFixtures.h"

namespace tessel_dap_test {
namespace {

using nlohmann::json;

// Where an editor would have the script: not the package's layout above "game/".
constexpr const char kEditorPath[] = "C:\\work\\project\\scripts\\game\\Debuggee.lua";

class DapSessionTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new Tessel::testing::TempDir();
        dir_->Write("src/game/Debuggee.lua", kDebuggeeScript);
        dir_->Write("src/GameLaunch.lua", kDebuggeeLaunch);
        const auto packed = Tessel::testing::RunTessel(
            dir_->path(), "pack " + (dir_->path() / "src").string() + " " +
                              (dir_->path() / "game" / "gameres" / "script").string());
        ASSERT_EQ(packed.exitCode, 0) << packed.err;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    // Starts the game with a debugger port; `wait`: hold the first frame for the client.
    void StartGame(bool wait, const std::vector<std::string>& extra = {}) {
        std::vector<std::string> arguments = {
            (dir_->path() / "game").string(),      "--dap", "0", "--fps", "120", "--persistent",
            (dir_->path() / "persistent").string()};
        if (wait)
            arguments.push_back("--dap-wait");
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        game_ = std::make_unique<GameProcess>(dir_->path(), arguments);
        port_ = game_->Port();
        ASSERT_NE(port_, 0) << game_->Stderr();
    }

    // Ends the game; a data race its threads ran into (under TSan) fails the test.
    void StopGame() {
        if (game_) {
            game_.reset();
            EXPECT_EQ(ReadStderr().find("ThreadSanitizer"), std::string::npos) << ReadStderr();
        }
    }
    void TearDown() override { StopGame(); }
    static std::string ReadStderr() {
        std::ifstream in(dir_->path() / "game.err");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::unique_ptr<DapClient> Connect() { return std::make_unique<DapClient>(port_); }

    static json Breakpoint(std::string_view marker, json extra = json::object()) {
        extra["line"] = LineOf(marker);
        return extra;
    }

    static json SetBreakpoints(DapClient& client, json breakpoints) {
        return client.Request("setBreakpoints",
                              {{"source", {{"path", kEditorPath}}}, {"breakpoints", breakpoints}});
    }

    static json Stopped(DapClient& client) {
        const auto stopped = client.WaitEvent("stopped");
        return stopped ? (*stopped)["body"] : json::object();
    }

    static json Frames(DapClient& client, int threadId) {
        return client.Request("stackTrace", {{"threadId", threadId}})["body"]["stackFrames"];
    }

    // The children of a reference by name.
    static std::map<std::string, json> Children(DapClient& client, int reference,
                                                json extra = json::object()) {
        extra["variablesReference"] = reference;
        std::map<std::string, json> children;
        const json response = client.Request("variables", extra);
        for (const json& variable : response["body"]["variables"])
            children[variable["name"]] = variable;
        return children;
    }

    // The scope named `scope` of a frame ("Locals", "Upvalues", "Globals").
    static int Scope(DapClient& client, int frameId, const std::string& scope) {
        const json response = client.Request("scopes", {{"frameId", frameId}});
        for (const json& item : response["body"]["scopes"])
            if (item["name"] == scope)
                return item["variablesReference"];
        return 0;
    }

    static std::string Evaluate(DapClient& client, const std::string& expression, int frameId = 0,
                                const std::string& context = "repl") {
        json arguments = {{"expression", expression}, {"context", context}};
        if (frameId > 0)
            arguments["frameId"] = frameId;
        const json response = client.Request("evaluate", arguments);
        return response.value("success", false) ? response["body"]["result"].get<std::string>()
                                                : "error: " + response.value("message", "");
    }

    static inline Tessel::testing::TempDir* dir_ = nullptr;
    std::unique_ptr<GameProcess> game_;
    int port_ = 0;
};

struct StopCase {
    const char* name;
    std::string_view marker;
    bool attachLate;  // attach once the game runs (the coroutine already started)
    bool onMainThread;
};

TEST_F(DapSessionTest, BreakpointsStopWhereTheGameRunsScripts) {
    const StopCase cases[] = {
        {"beat handler", "--@beat", false, true},
        {"timer callback", "--@timer", false, true},
        {"coroutine started before the client attached", "--@routine", true, false},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        StartGame(!c.attachLate);
        if (c.attachLate) {
            ASSERT_TRUE(game_->WaitForOutput("routine started"));
        }
        auto client = Connect();
        json placed;
        client->Start([&](DapClient& cl) { placed = SetBreakpoints(cl, {Breakpoint(c.marker)}); });
        ASSERT_TRUE(placed["success"]) << placed.dump();
        const json stopped = Stopped(*client);
        ASSERT_EQ(stopped.value("reason", ""), "breakpoint") << stopped.dump();
        const int thread = stopped["threadId"];
        EXPECT_EQ(thread == 1, c.onMainThread);
        const json frames = Frames(*client, thread);
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(frames[0]["line"], LineOf(c.marker));
        EXPECT_EQ(frames[0]["source"]["name"], "Debuggee.lua");
        if (!c.onMainThread) {
            bool listed = false;
            const json threads = client->Request("threads")["body"]["threads"];
            SCOPED_TRACE(threads.dump());
            for (const json& t : threads)
                listed = listed || (t["id"] == thread &&
                                    t["name"].get<std::string>().find("game/Debuggee.lua") !=
                                        std::string::npos);
            EXPECT_TRUE(listed);
        }
        client->Request("disconnect");
        StopGame();
    }
}

// The example game's menu, clicked by its input timeline: the click handler stops.
TEST_F(DapSessionTest, ABreakpointStopsInAUiClickHandler) {
    game_ = std::make_unique<GameProcess>(
        dir_->path(),
        std::vector<std::string>{TESSEL_EXAMPLE_GAME_DIR, "--fast", "--input", TESSEL_EXAMPLE_INPUT,
                                 "--persistent", (dir_->path() / "example").string(), "--dap", "0",
                                 "--dap-wait"});
    port_ = game_->Port();
    ASSERT_NE(port_, 0) << game_->Stderr();
    auto client = Connect();
    constexpr int kClickLine = 73;  // the first line of Menu:OnBoost
    client->Start([&](DapClient& cl) {
        cl.Request("setBreakpoints", {{"source", {{"path", "/project/scripts/game/Menu.lua"}}},
                                      {"breakpoints", {{{"line", kClickLine}}}}});
    });
    const json stopped = Stopped(*client);
    EXPECT_EQ(stopped.value("reason", ""), "breakpoint");
    const json frames = Frames(*client, stopped["threadId"]);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames[0]["line"], kClickLine);
    EXPECT_EQ(frames[0]["source"]["name"], "Menu.lua");
    const auto locals = Children(*client, Scope(*client, frames[0]["id"], "Locals"));
    ASSERT_TRUE(locals.count("go"));
    EXPECT_NE(locals.at("go")["value"].get<std::string>().find("Boost"), std::string::npos)
        << locals.at("go").dump();
}

TEST_F(DapSessionTest, BreakpointOnALineWithoutCodeMovesToTheNextOne) {
    StartGame(true);
    auto client = Connect();
    json placed;
    client->Start([&](DapClient& cl) {
        placed = SetBreakpoints(cl, {{{"line", LineOf("--@nocode")}}, {{"line", 100000}}});
    });
    // Before the first frame the package is not loaded: the breakpoints wait unverified
    // and are placed once the scripts are there.
    const json& list = placed["body"]["breakpoints"];
    ASSERT_EQ(list.size(), 2u);
    EXPECT_FALSE(list[0]["verified"]);
    const auto changed = [&](int id) {
        const auto event = client->WaitEvent(
            "breakpoint", [id](const json& e) { return e["body"]["breakpoint"]["id"] == id; });
        return event ? (*event)["body"]["breakpoint"] : json::object();
    };
    const json moved = changed(list[0]["id"]);
    EXPECT_TRUE(moved.value("verified", false));
    EXPECT_EQ(moved.value("line", 0), LineOf("--@beat"));
    const json beyond = changed(list[1]["id"]);
    EXPECT_FALSE(beyond.value("verified", true));
    EXPECT_EQ(Frames(*client, Stopped(*client)["threadId"])[0]["line"], LineOf("--@beat"));
}

TEST_F(DapSessionTest, BreakpointsFollowALiveReloadAndSourcesAreTheWatchedFiles) {
    namespace fs = std::filesystem;
    const fs::path src = dir_->path() / "watched";
    fs::remove_all(src);
    fs::copy(dir_->path() / "src", src, fs::copy_options::recursive);
    StartGame(true, {"--watch", src.string()});
    auto client = Connect();
    const std::string file = (src / "game" / "Debuggee.lua").string();
    // A line that runs only when the test asks, so the game keeps running (and reloading).
    const int line = LineOf("--@caught");
    json placed;
    client->Start([&](DapClient& cl) {
        placed = cl.Request("setBreakpoints",
                            {{"source", {{"path", file}}}, {"breakpoints", {{{"line", line}}}}});
    });
    const int id = placed["body"]["breakpoints"][0]["id"];
    const auto placedAt = [&](int at) {
        return client->WaitEvent("breakpoint", [&](const json& e) {
            const json& b = e["body"]["breakpoint"];
            return b["id"] == id && b.value("verified", false) && b.value("line", 0) == at;
        });
    };
    const auto first = placedAt(line);
    ASSERT_TRUE(first);
    EXPECT_EQ((*first)["body"]["breakpoint"]["source"].value("path", ""), file);

    // A comment above the line moves its code one line down.
    std::string text(kDebuggeeScript);
    const std::size_t lineStart = text.rfind('\n', text.find("--@caught")) + 1;
    text.insert(lineStart, "    -- moved down by a reload\n");
    std::ofstream(file, std::ios::binary) << text;
    ASSERT_TRUE(placedAt(line + 1));
    Evaluate(*client, "catch = true");
    const json stopped = Stopped(*client);
    const json frames = Frames(*client, stopped["threadId"]);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames[0]["line"], line + 1);
    EXPECT_EQ(frames[0]["source"].value("path", ""), file);
}

struct ConditionCase {
    const char* name;
    json breakpoint;
    std::string beatsAtStop;
};

TEST_F(DapSessionTest, ConditionsAndHitCountsChooseTheStop) {
    const ConditionCase cases[] = {
        {"condition", {{"condition", "beats == 5"}}, "5"},
        {"hit count from the 3rd", {{"hitCondition", "3"}}, "3"},
        {"every 4th hit", {{"hitCondition", "%4"}}, "4"},
    };
    for (const ConditionCase& c : cases) {
        SCOPED_TRACE(c.name);
        StartGame(true);
        auto client = Connect();
        client->Start(
            [&](DapClient& cl) { SetBreakpoints(cl, {Breakpoint("--@after", c.breakpoint)}); });
        const json stopped = Stopped(*client);
        const int frame = Frames(*client, stopped["threadId"])[0]["id"];
        EXPECT_EQ(Evaluate(*client, "beats", frame), c.beatsAtStop);
        client->Request("disconnect");
        StopGame();
    }
}

TEST_F(DapSessionTest, ALogpointPrintsWithoutStopping) {
    StartGame(true);
    auto client = Connect();
    client->Start([&](DapClient& cl) {
        SetBreakpoints(cl,
                       {Breakpoint("--@after", {{"logMessage", "value {value} at beat {beats}"}})});
    });
    const auto isLog = [](const std::string& text) {
        return [text](const json& event) {
            return event["body"].value("output", "").find(text) != std::string::npos;
        };
    };
    ASSERT_TRUE(client->WaitEvent("output", isLog("value 2 at beat 1")));
    ASSERT_TRUE(client->WaitEvent("output", isLog("value 4 at beat 2")));
    EXPECT_TRUE(client->Kept("stopped").empty());
}

TEST_F(DapSessionTest, StepsGoIntoOverAndOutOfCallsAndOverABoundCall) {
    StartGame(true);
    auto client = Connect();
    client->Start([&](DapClient& cl) { SetBreakpoints(cl, {Breakpoint("--@call")}); });
    Stopped(*client);
    SetBreakpoints(*client, json::array());
    const std::pair<const char*, std::string_view> steps[] = {
        {"stepIn", "--@helper"},  // into the script function called on the line
        {"stepOut", "--@bound"},  // back in the caller, whose line finished with the call
        {"next", "--@after"},     // over the line reading a bound property
    };
    for (const auto& [command, marker] : steps) {
        SCOPED_TRACE(command);
        ASSERT_TRUE(client->Request(command, {{"threadId", 1}})["success"]);
        const json stopped = Stopped(*client);
        EXPECT_EQ(stopped.value("reason", ""), "step");
        EXPECT_EQ(Frames(*client, stopped["threadId"])[0]["line"], LineOf(marker));
    }
}

TEST_F(DapSessionTest, VariablesShowTablesBoundObjectsAndDestroyedObjects) {
    StartGame(true);
    auto client = Connect();
    client->Start([&](DapClient& cl) { SetBreakpoints(cl, {Breakpoint("--@after")}); });
    const int frame = Frames(*client, Stopped(*client)["threadId"])[0]["id"];
    const auto locals = Children(*client, Scope(*client, frame, "Locals"));
    ASSERT_TRUE(locals.count("value"));
    EXPECT_EQ(locals.at("value")["value"], "2");
    const auto upvalues = Children(*client, Scope(*client, frame, "Upvalues"));
    ASSERT_TRUE(upvalues.count("counter") && upvalues.count("objects"));

    const auto counter = Children(*client, upvalues.at("counter")["variablesReference"]);
    EXPECT_EQ(counter.at("name")["value"], "\"counter\"");
    const json& list = counter.at("list");
    EXPECT_EQ(list["indexedVariables"], 3);
    const auto page = Children(*client, list["variablesReference"],
                               {{"filter", "indexed"}, {"start", 1}, {"count", 2}});
    ASSERT_EQ(page.size(), 2u);
    EXPECT_EQ(page.at("[2]")["value"], "20");
    EXPECT_EQ(page.at("[3]")["value"], "30");

    const auto objects = Children(*client, upvalues.at("objects")["variablesReference"]);
    const json& alive = objects.at("alive");
    EXPECT_EQ(alive["type"], "Engine.SceneObject");
    ASSERT_GT(alive["variablesReference"].get<int>(), 0);
    const auto properties = Children(*client, alive["variablesReference"]);
    ASSERT_TRUE(properties.count("name"));
    EXPECT_EQ(properties.at("name")["value"], "\"Alive\"");
    const json& gone = objects.at("gone");
    EXPECT_EQ(gone["value"], "Engine.SceneObject (destroyed)");
    EXPECT_EQ(gone["variablesReference"], 0);
}

TEST_F(DapSessionTest, EvaluateAndSetVariableWorkInTheFrame) {
    StartGame(true);
    auto client = Connect();
    client->Start([&](DapClient& cl) { SetBreakpoints(cl, {Breakpoint("--@after")}); });
    int frame = Frames(*client, Stopped(*client)["threadId"])[0]["id"];
    EXPECT_EQ(Evaluate(*client, "value * 10 + beats", frame), "21");
    EXPECT_EQ(Evaluate(*client, "counter.name", frame, "hover"), "\"counter\"");
    EXPECT_TRUE(Evaluate(*client, "Helper(1)", frame, "hover").starts_with("error: "));
    EXPECT_TRUE(Evaluate(*client, "nosuch.field", frame).starts_with("error: "));

    const json set =
        client->Request("setVariable", {{"variablesReference", Scope(*client, frame, "Locals")},
                                        {"name", "value"},
                                        {"value", "40 + 1"}});
    ASSERT_TRUE(set["success"]) << set.dump();
    EXPECT_EQ(set["body"]["value"], "41");
    EXPECT_EQ(Evaluate(*client, "value", frame), "41");
    Evaluate(*client, "counter.name = 'renamed'", frame);
    EXPECT_EQ(Evaluate(*client, "counter.name", frame), "\"renamed\"");

    // The game ran on with the assigned local: the next stop sees its effect.
    client->Request("continue", {{"threadId", 1}});
    frame = Frames(*client, Stopped(*client)["threadId"])[0]["id"];
    EXPECT_EQ(Evaluate(*client, "counter.hits", frame), "41");
}

TEST_F(DapSessionTest, PauseStopsAnEndlessLoopAndTerminateEndsTheGame) {
    StartGame(true);
    auto client = Connect();
    client->Start();
    ASSERT_TRUE(game_->WaitForOutput("routine started"));
    Evaluate(*client, "spin = true");
    ASSERT_TRUE(game_->WaitForOutput("spinning"));
    ASSERT_TRUE(client->Request("pause", {{"threadId", 1}})["success"]);
    const json stopped = Stopped(*client);
    EXPECT_EQ(stopped.value("reason", ""), "pause");
    const int line = Frames(*client, stopped["threadId"])[0]["line"];
    EXPECT_TRUE(line == LineOf("--@spin") || line == LineOf("--@spin") - 1) << line;
    ASSERT_TRUE(client->Request("terminate")["success"]);
    EXPECT_TRUE(client->WaitEvent("terminated"));
    EXPECT_EQ(game_->WaitExit(), std::optional<int>(0));
}

struct ExceptionCase {
    const char* filter;
    const char* trigger;  // the global that makes the game raise the error
    const char* message;
};

TEST_F(DapSessionTest, ExceptionBreakpointsStopOnErrorsWithTheirMessage) {
    const ExceptionCase cases[] = {
        {"uncaught", "fail", "boom from the beat"},
        {"all", "catch", "caught by the game"},
    };
    for (const ExceptionCase& c : cases) {
        SCOPED_TRACE(c.filter);
        StartGame(true);
        auto client = Connect();
        client->Start([&](DapClient& cl) {
            cl.Request("setExceptionBreakpoints", {{"filters", {c.filter}}});
        });
        ASSERT_TRUE(game_->WaitForOutput("routine started"));
        Evaluate(*client, std::string(c.trigger) + " = true");
        const json stopped = Stopped(*client);
        EXPECT_EQ(stopped.value("reason", ""), "exception");
        EXPECT_NE(stopped.value("text", "").find(c.message), std::string::npos) << stopped.dump();
        EXPECT_NE(stopped.value("description", "").find("stack traceback"), std::string::npos);
        bool inScript = false;
        for (const json& frame : Frames(*client, stopped["threadId"]))
            inScript = inScript || (frame.contains("source") &&
                                    frame["source"].value("name", "") == "Debuggee.lua");
        EXPECT_TRUE(inScript);
        client->Request("disconnect");
        StopGame();
    }
}

TEST_F(DapSessionTest, DisconnectResumesTheGameAndAClientMayComeBack) {
    StartGame(true);
    auto client = Connect();
    client->Start([&](DapClient& cl) { SetBreakpoints(cl, {Breakpoint("--@beat")}); });
    const int frame = Frames(*client, Stopped(*client)["threadId"])[0]["id"];
    const int beatsAtStop = std::stoi(Evaluate(*client, "beats", frame));
    client->Request("disconnect");
    EXPECT_TRUE(client->WaitClosed());
    client.reset();

    auto again = Connect();
    again->Start();
    int beats = beatsAtStop;
    for (int tries = 0; tries < 1000 && beats < beatsAtStop + 10; ++tries)
        beats = std::stoi(Evaluate(*again, "beats"));
    EXPECT_GE(beats, beatsAtStop + 10);
    EXPECT_TRUE(again->Kept("stopped").empty());
}

TEST_F(DapSessionTest, ASecondClientIsRefusedWhileOneIsConnected) {
    StartGame(false);
    auto first = Connect();
    first->Start();
    auto second = Connect();
    const auto refusal = second->WaitEvent("output");
    ASSERT_TRUE(refusal);
    EXPECT_NE((*refusal)["body"].value("output", "").find("already connected"), std::string::npos);
    EXPECT_TRUE(second->WaitClosed());
    EXPECT_TRUE(first->Request("threads")["success"]);
}

std::string Framed(const std::string& body) {
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

struct BadInputCase {
    const char* name;
    std::string bytes;
    const char* answer;
    bool closes;
};

TEST_F(DapSessionTest, BadInputIsAnsweredWithErrorsAndTheGameRunsOn) {
    const std::string deep = std::string(200, '[') + std::string(200, ']');
    const BadInputCase cases[] = {
        {"body not JSON", "Content-Length: 5\r\n\r\n{oops", "malformed message", false},
        {"nesting too deep", Framed(deep), "malformed message", false},
        {"unknown request", Framed(R"({"seq":7,"type":"request","command":"flyToMoon"})"),
         "unsupported request: flyToMoon", false},
        {"a request without a type", Framed(R"({"seq":8,"command":"threads"})"),
         "malformed message", false},
        {"huge Content-Length", "Content-Length: 99999999999\r\n\r\n", "exceeds the limit", true},
        {"header without a colon", "Garbage\r\n\r\n", "without a colon", true},
        {"header without a length", "Content-Type: json\r\n\r\n{}", "without Content-Length", true},
    };
    StartGame(false);
    for (const BadInputCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = Connect();
        client->Start();
        client->SendRaw(c.bytes);
        std::optional<json> answer;
        while ((answer = client->Read()) && answer->value("type", "") != "response") {
        }
        ASSERT_TRUE(answer);
        EXPECT_FALSE((*answer)["success"]);
        EXPECT_NE(answer->value("message", "").find(c.answer), std::string::npos) << answer->dump();
        if (c.closes) {
            EXPECT_TRUE(client->WaitClosed());
        } else {
            EXPECT_TRUE(client->Request("threads")["success"]);
        }
        client->Request("disconnect");
        client->WaitClosed();
    }
    // The game is still running and answers a new client.
    auto client = Connect();
    client->Start();
    EXPECT_FALSE(Evaluate(*client, "beats").starts_with("error"));
}

}  // namespace
}  // namespace tessel_dap_test
