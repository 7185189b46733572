-- Version 2 of the update example: what the update brings.

function GameStart()
  TesselDebug.Log("[update example] version 2 runs (running " .. Tessel.HotUpdate.version ..
    ", packaged " .. Tessel.HotUpdate.packagedVersion .. ")")
  Tessel.HotUpdate.MarkBootOk()
end
