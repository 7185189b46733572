---@meta
-- Type stubs of the bound script API, written by tessel stubs.

System = {}

---@class System.Action_int
---@overload fun(func: function?): System.Action_int
---@overload fun(func: function?, self: table?): System.Action_int
System.Action_int = {}

---Calls the callback.
---@param value number
function System.Action_int:Invoke(value) end
