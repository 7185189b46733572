-- Downloads a JSON document over HTTP and logs its top-level keys.
local cjson = require "cjson"
local Log = require "game.Log"

local Json = {}

function Json.Fetch(url)
  local http = Tessel.HttpController.Instance
  http:Setup()
  http:DownLoad(url, function(bytes)
    local ok, document = pcall(cjson.decode, bytes:ToUTF8String())
    if not ok or type(document) ~= "table" then
      Log.Info("%s: not a JSON object", url)
      return
    end
    local keys = {}
    for key in pairs(document) do
      table.insert(keys, tostring(key))
    end
    table.sort(keys)
    Log.Info("%s: %s", url, table.concat(keys, ", "))
  end, nil, function(message)
    Log.Info("%s: download failed: %s", url, message)
  end)
end

return Json
