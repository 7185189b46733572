---@meta
-- Type stubs of the bound script API, written by tessel stubs.

---@class TestUtil
TestUtil = {}

---@param arg1 number
---@param arg2? number
---@return number
function TestUtil.Clamp(arg1, arg2) end

---@param ... any
---@return any
function TestUtil.Untyped(...) end
