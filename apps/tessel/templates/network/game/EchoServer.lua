-- A TCP server inside the game that sends back whatever it receives, polled once per
-- frame without blocking: enough to try the client without a server of your own.
local socket = require "socket.core"

local EchoServer = {}
EchoServer.__index = EchoServer

function EchoServer.New()
  local listener = assert(socket.tcp())
  assert(listener:bind("127.0.0.1", 0))
  assert(listener:listen(4))
  listener:settimeout(0)
  local host, port = listener:getsockname()
  local self = setmetatable({ listener = listener, peers = {}, host = host, port = tonumber(port) },
    EchoServer)
  self.beat = function() self:Poll() end
  UpdateBeat:Add(self.beat)
  return self
end

function EchoServer:Poll()
  local peer = self.listener:accept()
  if peer then
    peer:settimeout(0)
    table.insert(self.peers, peer)
  end
  for i = #self.peers, 1, -1 do
    local bytes, problem, partial = self.peers[i]:receive(4096)
    bytes = bytes or partial
    if bytes and #bytes > 0 then
      self.peers[i]:send(bytes)
    end
    if problem == "closed" then
      self.peers[i]:close()
      table.remove(self.peers, i)
    end
  end
end

function EchoServer:Close()
  UpdateBeat:Remove(self.beat)
  for _, peer in ipairs(self.peers) do
    peer:close()
  end
  self.peers = {}
  self.listener:close()
end

return EchoServer
