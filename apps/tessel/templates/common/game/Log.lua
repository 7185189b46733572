-- Game log lines, stamped with the frame and the game time.
local Log = {}

function Log.Info(format, ...)
  local stamp = string.format("[f%03d %5.2fs] ", Engine.Time.frameCount, Engine.Time.time)
  TesselDebug.Log(stamp .. string.format(format, ...))
end

return Log
