-- The Start button's text after some clicks: plain Lua, so the tests check it alone.
local StartLabel = {}

function StartLabel.Text(clicks)
  if clicks <= 0 then
    return "Start"
  end
  return string.format("Started (%d)", clicks)
end

return StartLabel
