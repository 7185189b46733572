#pragma once
// The web backends of a recording and a replaying run, put in front of http and https.
// Recording: each request is journaled as it is sent, and its response in the frame from
// which the game can see it (a response that arrives while a frame runs is seen from the
// next one). Replaying: no request goes out; each is checked against the journal and
// completed from it in its recorded frame. Main thread; AtFrameStart before every frame,
// after settling.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/replay/Events.h"
#include "platform/replay/Session.h"
#include "platform/web/WebBackend.h"
#include "platform/web/WebRequest.h"

namespace tessel_tool {

// What the journal keeps of a request: secrets (authorization, cookies, tokens) redacted.
replay::HttpRequestEvent JournaledRequest(std::uint64_t id, const engine::WebRequest& request);

class RecordingWebBackend final : public engine::WebBackend {
  public:
    RecordingWebBackend(std::shared_ptr<engine::WebBackend> live, replay::Session& session)
        : live_(std::move(live)), session_(session) {}
    void Start(const std::shared_ptr<engine::WebRequest>& request) override;
    void AtFrameStart();

  private:
    struct Pending {
        std::uint64_t id;
        std::weak_ptr<engine::WebRequest> request;
    };
    void Add(std::uint64_t id, const engine::WebRequest& request, bool atOnce);

    std::shared_ptr<engine::WebBackend> live_;
    replay::Session& session_;
    std::uint64_t sent_ = 0;
    std::vector<Pending> pending_;
};

class ReplayWebBackend final : public engine::WebBackend {
  public:
    // `live` serves the requests once a divergence made the run go on live.
    ReplayWebBackend(std::shared_ptr<engine::WebBackend> live, replay::Session& session)
        : live_(std::move(live)), session_(session) {}
    void Start(const std::shared_ptr<engine::WebRequest>& request) override;
    // Replayed requests are answered by frame, not waited for; live ones (also one that
    // is about to diverge and go out live) are.
    bool Settles(const engine::WebRequest& request) const override;
    void AtFrameStart();

  private:
    // Whether the journal's next request in this frame is this one (its id is then
    // expectedId_); diverges when not.
    bool Expected(const engine::WebRequest& request);
    // Completes the request with the journal's response; false when none is pending.
    bool Answer(const replay::HttpResponseEvent& response);

    std::shared_ptr<engine::WebBackend> live_;
    replay::Session& session_;
    std::map<std::uint64_t, std::weak_ptr<engine::WebRequest>> pending_;
    std::uint64_t expectedId_ = 0;
};

// Puts the backend in front of http and https; Uninstall puts the live one back.
void InstallWebBackend(std::shared_ptr<engine::WebBackend> backend);
void UninstallWebBackend(std::shared_ptr<engine::WebBackend> live);

}  // namespace tessel_tool
