-- tessel.test: what only the runtime can do, for the game's tests under `tessel test`.
--   test.frames(n)           runs n frames of 1/60 s on the virtual clock
--   test.advance(seconds)    runs frames until that much game time has passed (the last
--                            frame takes the remainder): timers, cooldowns, coroutines,
--                            tweens and flights move
--   test.ui.click(path)      clicks the UI object at the scene path in the next frame;
--                            an error names the path when nothing can be clicked there
--   test.ui.drag(path, from, to, steps)
--                            drags the UI object at the path from one screen point to
--                            another ({x, y}) in `steps` moves (default 1), next frame
--   test.time()              the game time so far
--   test.sdk.answer(method, json)
--                            from now on the platform SDK answers `method` as the JSON
--                            text says: true/false for InterstitialIsReady and
--                            RewardAdIsReady, {"callback": ..., "args": [...]} for a
--                            request, null for never (docs/sdk-simulator.md)
--   test.screenshot(path)    renders the next frame's UI into a PNG file (a path below
--                            the game directory)
--   test.screenshot_matches(reference, tolerance)
--                            renders the next frame and compares it with the PNG file,
--                            each channel within the tolerance: true or false, and the
--                            number of pixels that differ (-1: another size)
local native = require("tessel.test.native")

local FRAME = 1 / 60

local test = { ui = {}, sdk = {} }

local function count(n, name)
  if type(n) ~= "number" or n < 0 or n ~= math.floor(n) then
    error(name .. " expects a whole number of frames, got " .. tostring(n), 3)
  end
  return n
end

function test.frames(n)
  for _ = 1, count(n, "frames") do native.tick(FRAME) end
end

function test.advance(seconds)
  if type(seconds) ~= "number" or seconds < 0 or seconds ~= seconds or seconds == math.huge then
    error("advance expects seconds (a number >= 0), got " .. tostring(seconds), 2)
  end
  local left = seconds
  while left > 1e-9 do
    local step = left < FRAME and left or FRAME
    native.tick(step)
    left = left - step
  end
end

function test.time()
  return native.time()
end

function test.ui.click(path)
  if type(path) ~= "string" then error("ui.click expects a scene path", 2) end
  local failure = native.click(path)
  if failure then error("ui.click: " .. failure, 2) end
end

local function point(value, name)
  if type(value) ~= "table" or type(value[1]) ~= "number" or type(value[2]) ~= "number" then
    error("ui.drag expects " .. name .. " as {x, y}", 3)
  end
  return value[1], value[2]
end

function test.ui.drag(path, from, to, steps)
  if type(path) ~= "string" then error("ui.drag expects a scene path", 2) end
  local fromX, fromY = point(from, "from")
  local toX, toY = point(to, "to")
  local failure = native.drag(path, fromX, fromY, toX, toY, steps or 1)
  if failure then error("ui.drag: " .. failure, 2) end
end

function test.sdk.answer(method, json)
  if type(method) ~= "string" or type(json) ~= "string" then
    error("sdk.answer expects a method name and a JSON text", 2)
  end
  local failure = native.sdk_answer(method, json)
  if failure then error(failure, 2) end
end

function test.screenshot(path)
  native.screenshot(path)
end

function test.screenshot_matches(reference, tolerance)
  return native.screenshot_matches(reference, tolerance or 0)
end

return test
