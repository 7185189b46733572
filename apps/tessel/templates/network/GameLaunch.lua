-- The host runs this file, then calls GameStart. Arguments after `--` choose what the
-- game talks to (see game/Options.lua):
--   tessel run . -- server=10.0.0.2:7070 json=http://10.0.0.2:8080/config.json
local EchoServer = require "game.EchoServer"
local Json = require "game.Json"
local Log = require "game.Log"
local Net = require "game.Net"
local Options = require "game.Options"

function GameStart()
  local options, problem = Options.Parse(arg)
  if not options then
    Log.Info("%s", problem)
    Engine.Application.Quit()
    return
  end
  local host, port = options.host, options.port
  local server
  if not host then
    -- No server given: one inside the game echoes every frame back.
    server = EchoServer.New()
    host, port = server.host, server.port
    Log.Info("echo server listening on %s:%d", host, port)
  end
  local net = Net.New(host, port)
  -- The client leaves before the server closes, so neither sees the other vanish.
  Engine.Application.AddQuitHandler(function()
    net:Close()
    if server then
      server:Close()
    end
  end)
  if options.json then
    Json.Fetch(options.json)
  end
end
