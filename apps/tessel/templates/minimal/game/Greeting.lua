-- The title's text: plain Lua, so the specs can test it without the engine.
local Greeting = {}

function Greeting.Text(name)
  if name == nil or name == "" then
    return "Hello!"
  end
  return "Hello, " .. name .. "!"
end

return Greeting
