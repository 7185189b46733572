#include "apps/tessel/RunRecord.h"

#include <bit>
#include <chrono>
#include <cstdint>
#include <exception>
#include <string>

#include "apps/tessel/RunReplayScript.h"
#include "apps/tessel/RunReplayWeb.h"
#include "platform/engine/Log.h"
#include "platform/engine/Settle.h"
#include "platform/replay/Events.h"
#include "platform/replay/Session.h"

namespace tessel_tool {

RunRecord::RunRecord(std::string path, bool settled) : path_(std::move(path)), settled_(settled) {}

RunRecord::~RunRecord() {
    End();
}

void RunRecord::Start() {
    session_ = replay::Session::Record(path_);  // a file that cannot be made stops the run
    session_->Install();
    liveWeb_ = engine::WebBackends::For("http://");
    web_ = std::make_shared<RecordingWebBackend>(liveWeb_, *session_);
    InstallWebBackend(web_);
    AddJournaledScriptValues();
    if (!settled_)
        engine::Settle::Enable(engine::Settle::kDefaultQuietWindow, std::chrono::milliseconds(0));
}

float RunRecord::FrameDelta(long frame, float delta) {
    if (!session_)
        return delta;
    session_->BeginFrame(static_cast<std::uint64_t>(frame));
    // A delta is journaled when it changes, so that the frames of a run on the virtual
    // clock where nothing enters cost no record at all.
    if (frame == 1 || std::bit_cast<std::uint32_t>(delta) != std::bit_cast<std::uint32_t>(delta_))
        session_->Add(replay::EventKind::FrameDelta, replay::EncodeFrameDelta(delta));
    delta_ = delta;
    return delta;
}

void RunRecord::BeforeFrame() {
    if (!session_)
        return;
    if (!settled_)
        engine::Settle::Advance();
    web_->AtFrameStart();
}

void RunRecord::AfterFrame() {
    if (!session_)
        return;
    try {
        session_->EndFrame();
    } catch (const std::exception& error) {
        // A frame beyond the bound, or a full disk: the journal keeps the frames before it
        // (without an end record) and the run goes on unrecorded.
        engine::Log::Error(std::string("--record: ") + error.what() +
                           "; the journal ends before frame " + std::to_string(session_->frame()));
        Stop(false);
    }
}

void RunRecord::End() {
    Stop(true);
}

void RunRecord::Stop(bool finished) {
    if (!session_)
        return;
    replay::Session::Uninstall();
    UninstallWebBackend(liveWeb_);
    if (!settled_)
        engine::Settle::Disable();
    if (finished)
        session_->Finish();
    session_.reset();
}

}  // namespace tessel_tool
