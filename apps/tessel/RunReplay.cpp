#include "apps/tessel/RunReplay.h"

#include <lua.hpp>

#include <iostream>
#include <stdexcept>

#include "apps/tessel/RunReplayScript.h"
#include "apps/tessel/RunReplayWeb.h"
#include "apps/tessel/ToolSupport.h"
#include "core/LuaManager.h"
#include "net/socket/SocketClient.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Input.h"
#include "platform/engine/Log.h"
#include "platform/replay/Events.h"
#include "platform/replay/JournalReader.h"
#include "platform/replay/Session.h"
#include "platform/script/LuaState.h"
#include "platform/window/UiInput.h"

namespace tessel_tool {
namespace {

replay::Journal ReadUsable(const std::string& path) {
    replay::Journal journal = replay::ReadJournalFile(path);
    if (journal.frames.empty())
        throw std::runtime_error("--replay: " + path + " holds no whole frame" +
                                 (journal.stopped.empty() ? "" : " (" + journal.stopped + ")"));
    if (journal.frames.front().number != 1)
        throw std::runtime_error("--replay: " + path + " begins at frame " +
                                 std::to_string(journal.frames.front().number) +
                                 "; a replay starts at frame 1 (cut with --frames 1-N)");
    for (const replay::JournalFrame& frame : journal.frames) {
        try {
            for (const replay::JournalEvent& event : frame.events)
                replay::CheckEvent(event);
        } catch (const replay::JournalError& error) {
            throw std::runtime_error("--replay: " + path + ": frame " +
                                     std::to_string(frame.number) + ": " + error.what());
        }
    }
    return journal;
}

// "GameLaunch.lua:12": the innermost script line on the main stack, if any.
std::string ScriptLocation() {
    const Tessel::LuaManager* host = Tessel::LuaManager::Instance();
    if (host == nullptr || host->lua() == nullptr)
        return {};
    lua_State* L = host->lua()->L();
    lua_Debug frame;
    for (int level = 0; lua_getstack(L, level, &frame) != 0; ++level) {
        if (lua_getinfo(L, "Sl", &frame) != 0 && frame.currentline > 0)
            return std::string(frame.short_src) + ":" + std::to_string(frame.currentline);
    }
    return {};
}

}  // namespace

RunReplay::RunReplay(const std::string& path, bool continueLive)
    : path_(path),
      continueLive_(continueLive),
      session_(replay::Session::Replay(ReadUsable(path))) {}

RunReplay::~RunReplay() {
    End();
}

void RunReplay::Start() {
    session_->SetDivergenceHandler([this](const std::string& line) { OnDivergence(line); });
    session_->SetLocator(&ScriptLocation);
    session_->Install();
    liveWeb_ = engine::WebBackends::For("http://");
    web_ = std::make_shared<ReplayWebBackend>(liveWeb_, *session_);
    InstallWebBackend(web_);
    AddJournaledScriptValues();
}

float RunReplay::FrameDelta(long frame, float delta) {
    session_->BeginFrame(static_cast<std::uint64_t>(frame));
    if (replay::Session::Replaying() == nullptr)
        return delta;
    // A frame without a delta of its own has the frame before's.
    if (const replay::JournalEvent* event = session_->Take(replay::EventKind::FrameDelta))
        delta_ = replay::DecodeFrameDelta(event->data);
    return delta_;
}

void RunReplay::BeforeFrame() {
    if (replay::Session::Replaying() == nullptr)
        return;
    web_->AtFrameStart();
    Tessel::SocketClient::DeliverReplayedConnects();
    while (const replay::JournalEvent* event = session_->Take(replay::EventKind::Input))
        engine::Input::Replay(replay::InputEvent::Decode(event->data));
    // After the input state, as the window feeds them.
    while (const replay::JournalEvent* event = session_->Take(replay::EventKind::UiInput))
        engine::window::ReplayUiInput(replay::UiInputEvent::Decode(event->data));
}

void RunReplay::AfterFrame(long frame) {
    if (static_cast<std::uint64_t>(frame) < session_->lastFrame() || session_->diverged())
        return;
    // The recorded run ended here, or its journal does.
    const replay::Journal& journal = session_->journal();
    if (!journal.ended)  // recorded frames may have followed without a record of their own
        endedEarly_ = "replay: " + path_ + " ends after frame " + std::to_string(frame) + " (" +
                      (journal.stopped.empty() ? "no end record" : journal.stopped) +
                      "); replayed up to there";
    engine::Engine::Get().Quit();
}

void RunReplay::OnDivergence(const std::string& line) {
    if (continueLive_) {
        engine::Log::Warning(line + "; going on with the live outside (--continue)");
        session_->GoLive();
        return;
    }
    engine::Engine::Get().Quit();  // after the frame in progress
}

void RunReplay::End() {
    if (!session_ || replay::Session::Current() != session_.get())
        return;
    replay::Session::Uninstall();
    UninstallWebBackend(liveWeb_);
}

void RunReplay::Finish() const {
    if (session_->diverged() && !continueLive_) {
        std::cerr << "tessel: " << session_->divergence() << '\n';
        throw ExitWithStatus(kDivergedExit);
    }
    if (!endedEarly_.empty()) {
        std::cerr << "tessel: " << endedEarly_ << '\n';
        throw ExitWithStatus(kDivergedExit);
    }
}

}  // namespace tessel_tool
