-- The payload encoding of the example's messages: protobuf messages of
-- proto/socketdemo.proto, one message type per packet type. The descriptor set that
-- protoc builds from it ships as the TextAsset "socketdemo" of the bundle
-- "proto/socketdemo"; Load hands it to pb once, before the first Encode or Decode.
local Codec = {}

Codec.CHAT = 1
Codec.MOVE = 2

local MESSAGE_TYPES = {
  [Codec.CHAT] = "socketdemo.Chat",
  [Codec.MOVE] = "socketdemo.Move",
}

local SCHEMA_BUNDLE = "proto/socketdemo"
local SCHEMA_ASSET = "socketdemo"

-- True, or false and why the schema could not be loaded.
function Codec.Load()
  local entry = Tessel.RESLoad.Instance:Load(SCHEMA_BUNDLE)
  local schema = entry and entry:LoadAsset(SCHEMA_ASSET, "Engine.TextAsset")
  if not schema then
    return false, "cannot load the TextAsset " .. SCHEMA_ASSET .. " of the bundle " .. SCHEMA_BUNDLE
  end
  local loaded, position = pb.load(schema.bytes)
  if not loaded then
    return false, "the bytes are not a serialized FileDescriptorSet (byte " .. position .. ")"
  end
  return true
end

local function MessageType(packetType)
  return MESSAGE_TYPES[packetType] or error("no message type for packet type " .. packetType, 3)
end

-- The payload bytes of a message table sent as a packet of packetType.
function Codec.Encode(packetType, message)
  return pb.encode(MessageType(packetType), message)
end

-- The message table of a received payload (a script error when the bytes are not a
-- message of the packet's type). Fields that are zero or empty read as their zero values.
function Codec.Decode(packetType, bytes)
  return pb.decode(MessageType(packetType), bytes)
end

return Codec
