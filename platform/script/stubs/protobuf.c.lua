---@meta protobuf.c
-- The protocol buffer core the protobuf Lua wrapper calls (require "protobuf.c"); see
-- docs/protobuf-c.md. Game code uses the wrapper; these are its building blocks.

---@type table<string, function>
local core = {}
return core
