---@meta lpeg
-- Parsing expression grammars (require "lpeg").

---@class lpeg.Pattern
---@operator add(lpeg.Pattern|string|number|table|function): lpeg.Pattern
---@operator sub(lpeg.Pattern|string|number|table|function): lpeg.Pattern
---@operator mul(lpeg.Pattern|string|number|table|function): lpeg.Pattern
---@operator div(string|number|table|function): lpeg.Pattern
---@operator pow(integer): lpeg.Pattern
---@operator unm: lpeg.Pattern
---@operator len: lpeg.Pattern
local Pattern = {}
---@param subject string
---@param init integer?
---@return any ...
function Pattern:match(subject, init) end

local lpeg = {}
---@param pattern lpeg.Pattern|string|number|table|function
---@param subject string
---@param init integer?
---@return any ...
function lpeg.match(pattern, subject, init) end
---@param value any
---@return "pattern"|nil
function lpeg.type(value) end
---@return string
function lpeg.version() end
---@param max integer
function lpeg.setmaxstack(max) end
---@param t table?
---@return table
function lpeg.locale(t) end
---@param value lpeg.Pattern|string|number|table|function|boolean
---@return lpeg.Pattern
function lpeg.P(value) end
---@param pattern lpeg.Pattern|string|number
---@return lpeg.Pattern
function lpeg.B(pattern) end
---@param ... string
---@return lpeg.Pattern
function lpeg.R(...) end
---@param set string
---@return lpeg.Pattern
function lpeg.S(set) end
---@param name string|integer
---@return lpeg.Pattern
function lpeg.V(name) end
---@param pattern lpeg.Pattern|string
---@return lpeg.Pattern
function lpeg.C(pattern) end
---@param n integer
---@return lpeg.Pattern
function lpeg.Carg(n) end
---@param name string
---@return lpeg.Pattern
function lpeg.Cb(name) end
---@param ... any
---@return lpeg.Pattern
function lpeg.Cc(...) end
---@param pattern lpeg.Pattern|string
---@param fn function
---@return lpeg.Pattern
function lpeg.Cf(pattern, fn) end
---@param pattern lpeg.Pattern|string
---@param name string?
---@return lpeg.Pattern
function lpeg.Cg(pattern, name) end
---@return lpeg.Pattern
function lpeg.Cp() end
---@param pattern lpeg.Pattern|string
---@return lpeg.Pattern
function lpeg.Cs(pattern) end
---@param pattern lpeg.Pattern|string
---@return lpeg.Pattern
function lpeg.Ct(pattern) end
---@param pattern lpeg.Pattern|string
---@param fn function
---@return lpeg.Pattern
function lpeg.Cmt(pattern, fn) end
return lpeg
