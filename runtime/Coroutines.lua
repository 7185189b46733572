-- Engine waits for Lua coroutines, driven by the host component's routines.
--   StartCoroutine(fn, ...)  runs fn(...) as a coroutine now; returns the coroutine
--   WrapLuaCoroutine(fn)     the coroutine for fn, not started; StartCoroutine(co, ...) starts it
--   StopCoroutine(co)        its pending wait is dropped and it is never resumed by a wait
--   WaitForSeconds(s), WaitForFixedUpdate(), WaitForEndOfFrame(), Yield(x)
--                            suspend the running coroutine (see docs/scripting.md)
-- An error inside a coroutine ends it and is logged at exception severity.

local create, resume, yield, running = coroutine.create, coroutine.resume, coroutine.yield,
  coroutine.running
local error, type, setmetatable = error, type, setmetatable
local loaded = package.loaded

-- Coroutines stopped by StopCoroutine; weak, so a stopped coroutine can be collected.
local stopped = setmetatable({}, { __mode = "k" })

local function host(name)
  local waits = loaded["tessel.waits"]
  if not waits then error(name .. " has no host component", 3) end
  return waits
end

local function wait(name, kind, value)
  local co = running()
  if co == nil then error(name .. " must be called inside a coroutine", 3) end
  local waits = host(name)
  if not stopped[co] then waits.schedule(co, kind, value) end
  return yield()
end

function WaitForSeconds(seconds)
  if type(seconds) ~= "number" then error("WaitForSeconds expects a number of seconds", 2) end
  local result = wait("WaitForSeconds", "seconds", seconds)
  return result
end

function WaitForFixedUpdate()
  local result = wait("WaitForFixedUpdate", "fixed")
  return result
end

function WaitForEndOfFrame()
  local result = wait("WaitForEndOfFrame", "endofframe")
  return result
end

function Yield(value)
  local result = wait("Yield", "yield", value)
  return result
end

function WrapLuaCoroutine(fn)
  if type(fn) ~= "function" then error("WrapLuaCoroutine expects a function", 2) end
  return create(fn)
end

function StartCoroutine(fn, ...)
  local co = fn
  if type(fn) == "function" then
    co = create(fn)
  elseif type(fn) ~= "thread" then
    error("StartCoroutine expects a function or a coroutine", 2)
  end
  local ok, err = resume(co, ...)
  if not ok then host("StartCoroutine").report(co, err) end
  return co
end

function StopCoroutine(co)
  if type(co) ~= "thread" then error("StopCoroutine expects a coroutine", 2) end
  stopped[co] = true
  local waits = loaded["tessel.waits"]
  if waits then waits.stop(co) end
end
