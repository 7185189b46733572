#pragma once
// The script library's outside values under a session journal: os.time(), os.clock() and
// os.date() without a time read the journal's clock values (recorded as read, or replayed),
// and math.random is seeded once per script state with a seed the journal holds (a fresh
// one while recording, the recorded one on replay). Without a session nothing changes.

namespace tessel_tool {

// Main thread, before the script host starts: every later script state gets the hooks.
void AddJournaledScriptValues();

}  // namespace tessel_tool
