---@meta sproto.core
-- The schema-driven message codec the sproto Lua wrappers call (require "sproto.core");
-- see docs/sproto.md.

local core = {}
---@param bin string
---@return userdata?
function core.newproto(bin) end
---@param sp userdata
function core.deleteproto(sp) end
---@param sp userdata
function core.dumpproto(sp) end
---@param sp userdata
---@param name string
---@return userdata?
function core.querytype(sp, name) end
---@param st userdata
---@param value table
---@return string
function core.encode(st, value) end
---@param st userdata
---@param data string|lightuserdata
---@param ... any
---@return table, integer
function core.decode(st, data, ...) end
---@param data string|lightuserdata
---@param size integer?
---@return string
function core.pack(data, size) end
---@param data string|lightuserdata
---@param size integer?
---@return string
function core.unpack(data, size) end
---@param sp userdata
---@param nameOrTag string|integer
---@return string|integer|nil, userdata?, userdata?
function core.protocol(sp, nameOrTag) end
---@param st userdata
---@return table
function core.default(st) end
---@param bin string
---@return userdata?
function core.sharenew(bin) end
---@param index integer
---@return userdata
function core.loadproto(index) end
---@param sp userdata
---@param index integer
function core.saveproto(sp, index) end
return core
