---@meta
-- Type stubs of the bound script API, written by tessel stubs.

---@class TestUtil
TestUtil = {}

---The value, at most the limit when one is given.
---@param value number
---@param limit? number
---@return number
function TestUtil.Clamp(value, limit) end

---@param ... any
---@return any
function TestUtil.Untyped(...) end
