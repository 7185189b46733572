-- The payload encoding of the example's messages: one length-prefixed UTF-8 text.
-- Every payload passes through Encode and Decode, so another encoding replaces only these.
local Codec = {}

local MAX_MESSAGE = 1024

function Codec.Encode(text)
  local buffer = Tessel.ByteMsgArray.New(MAX_MESSAGE)
  buffer:WriteString(text)
  return string.sub(buffer.Buff, 1, buffer.Length)
end

function Codec.Decode(bytes)
  return Tessel.ByteMsgArray.New(bytes):ReadString()
end

return Codec
