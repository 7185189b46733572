---@meta
-- Type stubs of the bound script API, written by tessel stubs.

Test = {}

---@class Test.Device
---@field id string
Test.Device = {}

---@class Test.Lamp : Test.Device
---@field brightness number
---@field watts number # read-only
---@field MAX number # static, read-only
Test.Lamp = {}

---@overload fun(arg1: number): Test.Lamp
---@return Test.Lamp
function Test.Lamp.New() end

---@overload fun(times: number)
function Test.Lamp:Blink() end

---@param level number
---@param onDone fun(arg1: string)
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
