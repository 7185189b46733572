#pragma once
// The game the debugger tests attach to. Lines the tests refer to end with a marker
// comment ("--@beat"); LineOf finds them, so the script can change without renumbering.

#include <string>
#include <string_view>

namespace tessel_dap_test {

inline constexpr std::string_view kDebuggeeScript = R"(-- A game for the debugger tests.
local Debuggee = {}
beats = 0
spin = false
fail = false
catch = false
local counter = { hits = 0, list = { 10, 20, 30 }, name = "counter" }
local objects = {}

local function Helper(x)
  local doubled = x * 2 --@helper
  return doubled
end

function Debuggee.Beat()
  local alive = objects.alive
  -- a line without code --@nocode
  beats = beats + 1 --@beat
  local value = Helper(beats) --@call
  local frame = Engine.Time.frameCount --@bound
  counter.hits = counter.hits + value --@after
  if spin then
    TesselDebug.Log("spinning")
    local spins = 0
    while true do
      spins = spins + 1 --@spin
    end
  end
  if fail then
    fail = false
    error("boom from the beat") --@error
  end
  if catch then
    catch = false
    pcall(error, "caught by the game") --@caught
  end
  if frame % 30 == 0 then TesselDebug.Log("beat " .. beats) end
end

function Debuggee.Start()
  objects.alive = Engine.SceneObject.New("Alive")
  objects.gone = Engine.SceneObject.New("Gone")
  Engine.SceneObject.DestroyImmediate(objects.gone)
  StartCoroutine(function()
    TesselDebug.Log("routine started")
    local laps = 0
    while true do
      laps = laps + 1 --@routine
      WaitForSeconds(0.02)
    end
  end)
  Tessel.CSTimer.Instance:SetupTimer("debuggee", function()
    local ticks = beats --@timer
  end, 0.05, false)
  -- Through the module table, so a live reload's new code is the code that runs.
  UpdateBeat:Add(function() require("game.Debuggee").Beat() end)
end

return Debuggee
)";

inline constexpr std::string_view kDebuggeeLaunch = R"(local Debuggee = require "game.Debuggee"
function GameStart()
  Debuggee.Start()
end
)";

// The line of the script holding `marker` (1-based); 0 when there is none.
inline int LineOf(std::string_view marker) {
    const std::size_t at = kDebuggeeScript.find(marker);
    if (at == std::string_view::npos)
        return 0;
    int line = 1;
    for (std::size_t i = 0; i < at; ++i)
        line += kDebuggeeScript[i] == '\n' ? 1 : 0;
    return line;
}

}  // namespace tessel_dap_test
