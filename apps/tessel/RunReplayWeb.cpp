#include "apps/tessel/RunReplayWeb.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace tessel_tool {
namespace {

bool IsSecretHeader(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name == "authorization" || name == "proxy-authorization" || name == "cookie" ||
           name.find("token") != std::string::npos;
}

replay::HttpResponseEvent ResponseOf(std::uint64_t id, const engine::WebRequest& request,
                                     bool atOnce) {
    replay::HttpResponseEvent response;
    response.id = id;
    response.atOnce = atOnce;
    response.status = request.responseCode();
    response.error = request.error();
    for (const auto& [name, value] : request.responseHeaders())
        response.headers.emplace_back(name, value);
    response.body = request.data();
    return response;
}

engine::WebResponse WebResponseOf(const replay::HttpResponseEvent& event) {
    engine::WebResponse response;
    response.responseCode = static_cast<long>(event.status);
    for (const auto& [name, value] : event.headers)
        response.headers[name] = value;
    response.data = event.body;
    response.error = event.error;
    return response;
}

}  // namespace

replay::HttpRequestEvent JournaledRequest(std::uint64_t id, const engine::WebRequest& request) {
    replay::HttpRequestEvent event;
    event.id = id;
    event.method = request.method();
    event.url = request.url();
    for (const auto& [name, value] : request.requestHeaders())
        event.headers.emplace_back(name, IsSecretHeader(name) ? "<redacted>" : value);
    event.body = request.body();
    return event;
}

void RecordingWebBackend::Start(const std::shared_ptr<engine::WebRequest>& request) {
    const std::uint64_t id = ++sent_;
    session_.Add(replay::EventKind::HttpRequest, JournaledRequest(id, *request).Encode());
    live_->Start(request);
    if (request->isDone())  // failed or answered inside the send
        Add(id, *request, true);
    else
        pending_.push_back({id, request});
}

void RecordingWebBackend::AtFrameStart() {
    std::erase_if(pending_, [this](const Pending& pending) {
        const auto request = pending.request.lock();
        if (!request || request->released())
            return true;  // nobody reads its response
        if (!request->isDone())
            return false;
        Add(pending.id, *request, false);
        return true;
    });
}

void RecordingWebBackend::Add(std::uint64_t id, const engine::WebRequest& request, bool atOnce) {
    session_.Add(replay::EventKind::HttpResponse, ResponseOf(id, request, atOnce).Encode());
}

void ReplayWebBackend::Start(const std::shared_ptr<engine::WebRequest>& request) {
    if (replay::Session::Replaying() == nullptr || !Expected(*request)) {
        // Live once a divergence let the run go on; else it is never answered.
        if (replay::Session::Replaying() == nullptr)
            live_->Start(request);
        return;
    }
    const std::uint64_t id = expectedId_;
    pending_[id] = request;
    const replay::JournalEvent* atOnce =
        session_.Take(replay::EventKind::HttpResponse, [id](const replay::JournalEvent& answer) {
            const auto response = replay::HttpResponseEvent::Decode(answer.data);
            return response.atOnce && response.id == id;
        });
    if (atOnce != nullptr)
        Answer(replay::HttpResponseEvent::Decode(atOnce->data));
}

bool ReplayWebBackend::Settles(const engine::WebRequest& request) const {
    if (replay::Session::Replaying() == nullptr)
        return true;
    const replay::JournalEvent* next = session_.Peek(replay::EventKind::HttpRequest);
    if (next == nullptr)
        return true;
    replay::HttpRequestEvent made = JournaledRequest(0, request);
    made.id = replay::HttpRequestEvent::Decode(next->data).id;
    // A request that will diverge goes out live when the run goes on past divergences.
    return made.Encode() != next->data;
}

bool ReplayWebBackend::Expected(const engine::WebRequest& request) {
    replay::HttpRequestEvent made = JournaledRequest(0, request);
    const replay::JournalEvent* event = session_.Take(replay::EventKind::HttpRequest);
    if (event == nullptr) {
        session_.Diverge("no further http request in this frame", made.Describe());
        return false;
    }
    const replay::HttpRequestEvent recorded = replay::HttpRequestEvent::Decode(event->data);
    made.id = recorded.id;
    if (made.Encode() != event->data) {
        session_.Diverge(recorded.Describe(), made.Describe());
        return false;
    }
    expectedId_ = recorded.id;
    return true;
}

void ReplayWebBackend::AtFrameStart() {
    const auto later = [](const replay::JournalEvent& event) {
        return !replay::HttpResponseEvent::Decode(event.data).atOnce;
    };
    // A response to a request the game has dropped meanwhile goes nowhere, as recorded.
    while (const replay::JournalEvent* event =
               session_.Take(replay::EventKind::HttpResponse, later))
        Answer(replay::HttpResponseEvent::Decode(event->data));
}

bool ReplayWebBackend::Answer(const replay::HttpResponseEvent& response) {
    const auto found = pending_.find(response.id);
    if (found == pending_.end())
        return false;
    const auto request = found->second.lock();
    pending_.erase(found);
    if (!request)
        return false;
    request->Complete(WebResponseOf(response));
    return true;
}

void InstallWebBackend(std::shared_ptr<engine::WebBackend> backend) {
    engine::WebBackends::Register("http", backend);
    engine::WebBackends::Register("https", std::move(backend));
}

void UninstallWebBackend(std::shared_ptr<engine::WebBackend> live) {
    InstallWebBackend(std::move(live));
}

}  // namespace tessel_tool
