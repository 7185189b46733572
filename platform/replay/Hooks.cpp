#include "platform/replay/Hooks.h"

#include "platform/replay/Session.h"

namespace replay {

double JournaledClock(ClockEvent::Which which, double live) {
    if (Session* session = Session::Recording()) {
        session->Add(EventKind::Clock, ClockEvent{which, live}.Encode());
        return live;
    }
    Session* session = Session::Replaying();
    if (session == nullptr)
        return live;
    const JournalEvent* event = session->Take(EventKind::Clock);
    if (event != nullptr) {
        const ClockEvent recorded = ClockEvent::Decode(event->data);
        if (recorded.which == which)
            return recorded.value;
        session->Diverge(std::string("a read of ") + ClockEvent::Name(recorded.which),
                         std::string("a read of ") + ClockEvent::Name(which));
        return live;
    }
    session->Diverge("no further clock read in this frame",
                     std::string("a read of ") + ClockEvent::Name(which));
    return live;
}

}  // namespace replay
