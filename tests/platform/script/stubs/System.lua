---@meta
-- Type stubs of the bound script API, written by tessel stubs.

System = {}

---@class System.Action_int
---@overload fun(arg1: function?): System.Action_int
---@overload fun(arg1: function?, arg2: table?): System.Action_int
System.Action_int = {}

---@param arg1 number
function System.Action_int:Invoke(arg1) end
