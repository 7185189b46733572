-- Beat events: UpdateBeat, LateUpdateBeat and FixedUpdateBeat.
--   UpdateBeat:Add(fn, obj)      fn(obj, deltaTime, unscaledDeltaTime) every frame
--   UpdateBeat:Add(fn)           fn(deltaTime, unscaledDeltaTime)
--   UpdateBeat:Remove(fn, obj)
-- A handler is in an event at most once. Adding or removing during a dispatch is safe:
-- a dispatch calls the handlers present when it began, minus those removed meanwhile.
-- An error in one handler does not keep the others from running; the first error is
-- raised again once all have been called.

local setmetatable, xpcall, traceback, error = setmetatable, xpcall, debug.traceback, error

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

local function dispatch(event, ...)
  local list = event.handlers
  local firstError
  for i = 1, #list do
    local h = list[i]
    if not h.removed then
      local ok, err
      if h.obj ~= nil then
        ok, err = xpcall(h.fn, traceback, h.obj, ...)
      else
        ok, err = xpcall(h.fn, traceback, ...)
      end
      if not ok and firstError == nil then firstError = err end
    end
  end
  if firstError ~= nil then error(firstError, 0) end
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
