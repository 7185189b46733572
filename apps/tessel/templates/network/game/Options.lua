-- The game's arguments (`arg`): words "server=HOST:PORT" and "json=URL". Plain Lua, so
-- the tests check it alone.
local Options = {}

-- HOST:PORT with a numeric IPv4 address (the socket takes no host names), or nil and why.
function Options.Address(text)
  local host, port = string.match(text, "^(%d+%.%d+%.%d+%.%d+):(%d+)$")
  port = tonumber(port)
  if not host or port > 65535 then
    return nil, "server=" .. text .. ": expected IPV4:PORT, such as 127.0.0.1:7070"
  end
  return host, port
end

-- The options of the word list, or nil and the first problem.
function Options.Parse(words)
  local options = {}
  for _, word in ipairs(words or {}) do
    local key, value = string.match(word, "^(%w+)=(.+)$")
    if key == "server" then
      local host, port = Options.Address(value)
      if not host then
        return nil, port
      end
      options.host, options.port = host, port
    elseif key == "json" and string.match(value, "^https?://") then
      options.json = value
    else
      return nil, "unknown argument " .. word .. " (server=IPV4:PORT or json=http://...)"
    end
  end
  return options
end

return Options
