-- Connects to the echo server, sends a few protobuf messages, decodes and logs each
-- reply as it comes back in Update, then disconnects and quits. A failed connect is
-- retried through the request throttle until it forbids more attempts.
local Codec = require "socketdemo.Codec"

local EchoClient = {}

local SOCKET_TYPE = 1
local ADA = { id = 7, name = "ada", level = 12 }
local MESSAGES = {
  { type = Codec.CHAT,
    body = { seq = 1, sender = ADA, channel = "TEAM", text = "hello", mentions = { "bo", "cy" } } },
  { type = Codec.MOVE, body = { seq = 2, player_id = ADA.id, x = 3.5, y = -2 } },
  -- WORLD is the channel's zero value: it is not on the wire and decodes as "WORLD" again.
  { type = Codec.CHAT, body = { seq = 3, sender = ADA, channel = "WORLD", text = "goodbye" } },
}

-- One line for a decoded message, by packet type.
local DESCRIBE = {
  [Codec.CHAT] = function(chat)
    local mentions = chat.mentions and (" mentioning " .. table.concat(chat.mentions, ", ")) or ""
    return string.format("chat %d from %s (level %d) on %s: %q%s", chat.seq, chat.sender.name,
                         chat.sender.level, chat.channel or "WORLD", chat.text, mentions)
  end,
  [Codec.MOVE] = function(move)
    return string.format("move %d: player %d to (%g, %g)", move.seq, move.player_id,
                         move.x or 0, move.y or 0)
  end,
}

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
  local message = MESSAGES[index]
  packet.Oid = index
  packet.Type = message.type
  packet:SetSendData(Codec.Encode(message.type, message.body))
  client:SendMsg(packet)
end

local function OnPacket(packet)
  replies = replies + 1
  Log("reply %d: oid=%d type=%d size=%d %s", replies, packet.Oid, packet.Type, packet.Size,
      DESCRIBE[packet.Type](Codec.Decode(packet.Type, packet.Buffer)))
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
  local loaded, problem = Codec.Load()
  if not loaded then
    error("socket demo: no message schema: " .. problem)
  end
  EchoClient.host, EchoClient.port = host, port
  client = Tessel.SocketClient.New(SOCKET_TYPE, OnPacket)
  client:SetConnectCallback(EchoClient.OnConnect, EchoClient)
  client:SetDisConnectCallback(EchoClient.OnDisConnect, EchoClient)
  UpdateBeat:Add(EchoClient.Tick, EchoClient)
  Log("connecting to %s:%d", host, port)
  EchoClient:Connect()
end

return EchoClient
