-- The game's connection: a Tessel.SocketClient that sends a greeting once connected and
-- logs each packet that comes back.
local Log = require "game.Log"

local SOCKET_TYPE = 1 -- a tag of our own; it starts the socket's log lines and callbacks

local Net = {}
Net.__index = Net

function Net.New(host, port)
  local self = setmetatable({ host = host, port = port }, Net)
  self.client = Tessel.SocketClient.New(SOCKET_TYPE, function(packet) self:OnPacket(packet) end)
  self.client:SetConnectCallback(Net.OnConnect, self)
  self.client:SetDisConnectCallback(Net.OnDisConnect, self)
  UpdateBeat:Add(function() self.client:Update() end)
  self.client:Connect(host, port)
  return self
end

function Net:Close()
  self.client:DisConnect()
end

function Net:OnConnect(_socketType, success)
  if not success then
    Log.Info("no server at %s:%d", self.host, self.port)
    return
  end
  Log.Info("connected to %s:%d", self.host, self.port)
  local packet = Tessel.ByteMsgPacket.GetInstance()
  packet.Type = 1
  packet:SetSendData("hello")
  self.client:SendMsg(packet)
end

function Net:OnDisConnect(_socketType)
  Log.Info("connection closed")
end

function Net:OnPacket(packet)
  Log.Info("echo: type %d, %q", packet.Type, packet.Buffer)
end

return Net
