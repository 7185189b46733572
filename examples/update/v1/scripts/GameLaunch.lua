-- Version 1 of the update example: it reports what runs, confirms its own boot, then
-- checks the server for an update, downloads it, applies it and restarts into it.

local HotUpdate = Tessel.HotUpdate

local function Log(text)
  TesselDebug.Log("[update example] " .. text)
end

local function ApplyAndRestart()
  local ok, err = HotUpdate.Apply()
  if not ok then
    Log("apply refused: " .. err)
    return
  end
  Log("applied; restarting")
  HotUpdate.Restart()
end

local function OnChecked(info, err)
  if err then
    Log("check failed: " .. err)
    return
  end
  if not info then
    Log("no update for version " .. HotUpdate.version)
    return
  end
  Log(string.format("update %d for %d: %d files, %d bytes", info.version, info.baseVersion,
    info.files, info.bytes))
  local shown = -1
  HotUpdate.Download(function(ok, downloadError)
    if ok then
      ApplyAndRestart()
    else
      Log("download failed: " .. downloadError)
    end
  end, function(fraction)
    local percent = math.floor(fraction * 100)
    if percent >= shown + 25 then
      shown = percent
      Log("downloaded " .. percent .. " %")
    end
  end)
end

function GameStart()
  Log("version 1 runs (running " .. HotUpdate.version .. ", packaged " ..
    HotUpdate.packagedVersion .. ")")
  HotUpdate.MarkBootOk()
  local url = os.getenv("TESSEL_UPDATE_URL")
  if url then
    HotUpdate.Check(url, OnChecked)
  end
end
