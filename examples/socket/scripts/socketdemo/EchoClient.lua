-- Connects to the echo server, sends a few messages, logs each reply as it comes back
-- in Update, then disconnects and quits. A failed connect is retried through the
-- request throttle until it forbids more attempts.
local Codec = require "socketdemo.Codec"

local EchoClient = {}

local SOCKET_TYPE = 1
local MESSAGES = { "hello", "from the socket example", "goodbye" }

local client
local replies = 0

local function Log(format, ...)
  TesselDebug.Log("[socket demo] " .. string.format(format, ...))
end

local function Quit(reason)
  Log("quitting: %s", reason)
  Engine.Application.Quit()
end

local function Send(index)
  local packet = Tessel.ByteMsgPacket.GetInstance()
  packet.Oid = index
  packet.Type = 1
  packet:SetSendData(Codec.Encode(MESSAGES[index]))
  client:SendMsg(packet)
end

local function OnPacket(packet)
  replies = replies + 1
  Log("reply %d: oid=%d type=%d size=%d text=%q", replies, packet.Oid, packet.Type,
      packet.Size, Codec.Decode(packet.Buffer))
  if replies == #MESSAGES then
    client:DisConnect()
  end
end

function EchoClient:OnConnect(socketType, success)
  if not success then
    local throttle = Tessel.NetRetryManager.Instance
    throttle:AddOptionFailedTime()
    if not throttle.CanRetry then
      Quit("no server (" .. throttle.ErrorTip .. ")")
      return
    end
    Log("connect failed, retrying")
    self:Connect()
    return
  end
  Tessel.NetRetryManager.Instance:Reset()
  Log("connected (socket type %d, attempt %d)", socketType, client.Version)
  for index = 1, #MESSAGES do
    Send(index)
  end
end

function EchoClient:OnDisConnect(socketType)
  Log("disconnected (socket type %d)", socketType)
  Quit("all replies received")
end

function EchoClient:Connect()
  client:Connect(self.host, self.port)
end

function EchoClient:Tick()
  client:Update()
end

function EchoClient.Start(host, port)
  EchoClient.host, EchoClient.port = host, port
  client = Tessel.SocketClient.New(SOCKET_TYPE, OnPacket)
  client:SetConnectCallback(EchoClient.OnConnect, EchoClient)
  client:SetDisConnectCallback(EchoClient.OnDisConnect, EchoClient)
  UpdateBeat:Add(EchoClient.Tick, EchoClient)
  Log("connecting to %s:%d", host, port)
  EchoClient:Connect()
end

return EchoClient
