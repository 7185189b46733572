#pragma once
// Small hooks for values the game reads from the machine, shared by the engine's clocks
// and the script library's: recorded, the live value is journaled; replayed, the
// journaled one is returned (a read the journal does not hold diverges and gets the live
// value).

#include "platform/replay/Events.h"

namespace replay {

double JournaledClock(ClockEvent::Which which, double live);

}  // namespace replay
