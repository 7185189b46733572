---@meta cjson.safe
-- cjson whose encode and decode return nil and the error instead of raising
-- (require "cjson.safe").

---@type cjson
local safe = {}
return safe
