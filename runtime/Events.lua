-- Beat events: UpdateBeat, LateUpdateBeat and FixedUpdateBeat.
--   UpdateBeat:Add(fn, obj)      fn(obj, deltaTime, unscaledDeltaTime) every frame
--   UpdateBeat:Add(fn)           fn(deltaTime, unscaledDeltaTime)
--   UpdateBeat:Remove(fn, obj)
-- A handler is in an event at most once. Adding or removing during a dispatch is safe:
-- a dispatch calls the handlers present when it began, minus those removed meanwhile.
-- An error in one handler does not keep the others from running: each failing handler's
-- error is logged at exception severity with its own traceback. When one handler fails
-- with the same error frame after frame, the 10th time in a row is logged with the count,
-- then every 100th; the rest are counted only.

local setmetatable, xpcall, traceback, error = setmetatable, xpcall, debug.traceback, error
local tostring = tostring
local logException = package.loaded["tessel.log"].exception
local raised = package.loaded["tessel.log"].raised

local QUIET_AFTER, LOG_EVERY = 10, 100

local Event = {}
Event.__index = Event

local function find(list, fn, obj)
  for i = 1, #list do
    local h = list[i]
    if h.fn == fn and h.obj == obj then return i end
  end
end

-- The handler list is replaced, never changed in place, so a running dispatch keeps
-- iterating the list it started with.
local function copy(list)
  local result = {}
  for i = 1, #list do result[i] = list[i] end
  return result
end

function Event:Add(fn, obj)
  if type(fn) ~= "function" then
    error(self.name .. ":Add expects a function", 2)
  end
  if find(self.handlers, fn, obj) then return end
  local list = copy(self.handlers)
  list[#list + 1] = { fn = fn, obj = obj }
  self.handlers = list
end

function Event:Remove(fn, obj)
  local i = find(self.handlers, fn, obj)
  if not i then return end
  local list = copy(self.handlers)
  list[i].removed = true
  table.remove(list, i)
  self.handlers = list
end

function Event:Count()
  return #self.handlers
end

function Event:Clear()
  for _, h in ipairs(self.handlers) do h.removed = true end
  self.handlers = {}
end

-- The error and the traceback where it was raised, apart: the traceback is logged once.
local function capture(err)
  raised(err) -- a debugger may stop here, where the error was raised
  -- An empty message, as nil would be returned as it is: the text begins with "\n".
  return { message = tostring(err), traceback = traceback("", 2):sub(2) }
end

local function report(h, failure)
  local message = failure.message
  if h.lastError == message then
    h.repeats = h.repeats + 1
  else
    h.lastError, h.repeats = message, 1
  end
  local n = h.repeats
  if n < QUIET_AFTER then
    logException(message, failure.traceback)
  elseif n == QUIET_AFTER or n % LOG_EVERY == 0 then
    logException(message .. " (" .. n .. " times in a row)", failure.traceback)
  end
end

local function dispatch(event, ...)
  local list = event.handlers
  for i = 1, #list do
    local h = list[i]
    if not h.removed then
      local ok, failure
      if h.obj ~= nil then
        ok, failure = xpcall(h.fn, capture, h.obj, ...)
      else
        ok, failure = xpcall(h.fn, capture, ...)
      end
      if not ok then
        report(h, failure)
      elseif h.lastError ~= nil then
        h.lastError = nil
      end
    end
  end
end

local function NewEvent(name)
  local event = setmetatable({ name = name, handlers = {} }, Event)
  event.Dispatch = function(...) return dispatch(event, ...) end
  return event
end

Event.New = NewEvent
EventClass = Event
UpdateBeat = NewEvent("UpdateBeat")
LateUpdateBeat = NewEvent("LateUpdateBeat")
FixedUpdateBeat = NewEvent("FixedUpdateBeat")
