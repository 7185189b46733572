-- Entry script of the socket example: talk to the echo server, then quit.
local EchoClient = require "socketdemo.EchoClient"

function GameStart()
  EchoClient.Start(os.getenv("TESSEL_ECHO_HOST") or "127.0.0.1",
                   tonumber(os.getenv("TESSEL_ECHO_PORT") or "7070"))
end
