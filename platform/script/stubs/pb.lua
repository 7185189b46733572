---@meta pb
-- Protocol buffers driven by loaded schemas (require "pb"); see docs/pb.md.

local pb = {}
-- Loads the bytes of a FileDescriptorSet.
---@param data string
---@return boolean ok
---@return integer position
function pb.load(data) end
---@param path string
---@return boolean ok
---@return integer position
function pb.loadfile(path) end
-- Drops every type, or one.
---@param typename string?
function pb.clear(typename) end
---@return fun(): string?, string?, string?
function pb.types() end
---@param name string
---@return string? name
---@return string? basename
---@return string? kind
function pb.type(name) end
---@param name string
---@return fun(): string?, integer?, string?, any, string?, string?
function pb.fields(name) end
---@param name string
---@param field string|integer
---@return string? name
---@return integer? number
---@return string? type
---@return any default
---@return string? label
function pb.field(name, field) end
---@param type string
---@return string
function pb.typefmt(type) end
---@param type string
---@param value string|integer
---@return string|integer|nil
function pb.enum(type, value) end
---@param type string
---@param defaults table|nil?
---@return table
function pb.defaults(type, defaults) end
---@param type string
---@param fn function|nil?
---@return function?
function pb.hook(type, fn) end
---@param type string
---@param fn function|nil?
---@return function?
function pb.encode_hook(type, fn) end
---@param name string
function pb.option(name) end
---@param state any?
---@return any
function pb.state(state) end
---@param type string
---@param value table
---@param buffer any?
---@return string
function pb.encode(type, value, buffer) end
---@param type string
---@param data string|any
---@param target table?
---@return table|nil, string?
function pb.decode(type, data, target) end
---@param data string
---@return string
function pb.tohex(data) end
---@param hex string
---@return string
function pb.fromhex(hex) end
---@param buffer any
---@return string
function pb.result(buffer) end
---@param format string
---@param ... any
---@return string
function pb.pack(format, ...) end
---@param data string|any
---@param format string
---@param ... any
---@return any ...
function pb.unpack(data, format, ...) end
return pb
