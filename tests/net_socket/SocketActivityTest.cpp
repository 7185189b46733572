// What a connection counts as in flight when a run on the virtual clock settles.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "net/socket/SocketActivity.h"
#include "platform/engine/Settle.h"

namespace Tessel {
namespace {

using namespace std::chrono_literals;
using Clock = engine::SettleSource::Clock;

struct Case {
    std::string name;
    std::function<void(SocketActivity&)> steps;
    Clock::duration later;  // after the steps, when Busy is asked
    bool busy;
};

TEST(SocketActivityTest, BusyUntilAnsweredOrQuietAndWhileBytesAreParsed) {
    engine::Settle::Enable(50ms, 5s);
    const std::vector<Case> cases = {
        {"nothing sent", [](SocketActivity&) {}, 0ms, false},
        {"queued, not written", [](SocketActivity& a) { a.Queued(); }, 1h, true},
        {"written, no answer yet",
         [](SocketActivity& a) {
             a.Queued();
             a.Writing();
             a.Sent(1);
         },
         10ms, true},
        {"written, silent past the window",
         [](SocketActivity& a) {
             a.Queued();
             a.Writing();
             a.Sent(1);
         },
         60ms, false},
        {"answer arrived, being parsed",
         [](SocketActivity& a) {
             a.Writing();
             a.Sent(0);
             a.Arrived();
         },
         1h, true},
        {"answer parsed and queued",
         [](SocketActivity& a) {
             a.Writing();
             a.Sent(0);
             a.Arrived();
             a.Waiting(false);
         },
         0ms, false},
        {"answer in part, within the window",
         [](SocketActivity& a) {
             a.Arrived();
             a.Waiting(true);
         },
         10ms, true},
        {"answer in part, rest never came",
         [](SocketActivity& a) {
             a.Arrived();
             a.Waiting(true);
         },
         60ms, false},
        {"bytes that came before a later write answer only the earlier one",
         [](SocketActivity& a) {
             a.Writing();
             a.Sent(0);
             a.Arrived();
             a.Writing();
             a.Sent(0);
             a.Waiting(false);
         },
         10ms, true},
        {"bytes that came while a write was going out do not answer it",
         [](SocketActivity& a) {
             a.Writing();
             a.Arrived();
             a.Sent(0);
             a.Waiting(false);
         },
         10ms, true},
        {"closed with packets still queued",
         [](SocketActivity& a) {
             a.Queued();
             a.Closed();
         },
         0ms, false},
    };
    for (const Case& test : cases) {
        SocketActivity activity(1);
        test.steps(activity);
        EXPECT_EQ(activity.Busy(Clock::now() + test.later), test.busy) << test.name;
    }
    engine::Settle::Disable();
}

}  // namespace
}  // namespace Tessel
