---@meta cjson
-- JSON encoding and decoding (require "cjson"; "cjson.safe" returns nil and the error
-- instead of raising).

---@class cjson
---@field null lightuserdata # JSON null, as decode gives it and encode takes it
local cjson = {}
---@param value any
---@return string
function cjson.encode(value) end
---@param text string
---@return any
function cjson.decode(text) end
-- A separate instance with its own settings.
---@return cjson
function cjson.new() end
---@param convert boolean?
---@param ratio integer?
---@param safe integer?
function cjson.encode_sparse_array(convert, ratio, safe) end
---@param depth integer?
function cjson.encode_max_depth(depth) end
---@param depth integer?
function cjson.decode_max_depth(depth) end
---@param precision integer?
function cjson.encode_number_precision(precision) end
---@param keep boolean?
function cjson.encode_keep_buffer(keep) end
---@param setting boolean|"null"?
function cjson.encode_invalid_numbers(setting) end
---@param setting boolean?
function cjson.decode_invalid_numbers(setting) end
return cjson
