-- The title's text: plain Lua, so the tests can check it without the engine.
local Greeting = {}

function Greeting.Text(name)
  if name == nil or name == "" then
    return "Hello!"
  end
  return "Hello, " .. name .. "!"
end

return Greeting
