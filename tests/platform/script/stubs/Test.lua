---@meta
-- Type stubs of the bound script API, written by tessel stubs.

Test = {}

---@class Test.Device
---@field id string
Test.Device = {}

---@class Test.Lamp : Test.Device
---@field brightness number # How bright the lamp is, 0 to 1.
---@field watts number # What the lamp draws (read-only).
---@field MAX number # static, read-only
Test.Lamp = {}

---@overload fun(start: number): Test.Lamp
---@return Test.Lamp
function Test.Lamp.New() end

---Blinks once, or a number of times.
---@overload fun(times: number)
function Test.Lamp:Blink() end

---Dims to a level; onDone is called when it is reached.
---@param level number
---@param onDone fun(reason: string)
---@return boolean
function Test.Lamp:Dim(level, onDone) end

---@return string[]
function Test.Lamp:Colours() end

---@param name string
---@return Test.Lamp?
function Test.Lamp.Find(name) end

---@enum Test.Mode
Test.Mode = {
    Off = 0,
    On = 1,
    Blinking = 2,
}

---@param value number
---@return Test.Mode?
function Test.Mode.IntToEnum(value) end
