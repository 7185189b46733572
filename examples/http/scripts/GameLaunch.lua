-- Entry script of the HTTP example: it downloads the news (gzip JSON), uploads a score,
-- asks for a page the server does not have (three attempts, then the error), tells the
-- server it is done and quits. The server's address comes from TESSEL_EXAMPLE_SERVER.
local cjson = require "cjson"
local base = os.getenv("TESSEL_EXAMPLE_SERVER") or "http://127.0.0.1:8089"
local http

local function Log(format, ...)
  TesselDebug.Log("[http example] " .. string.format(format, ...))
end

local function Quit()
  Log("done, quitting")
  Engine.Application.Quit()
end

-- The server stops after /bye; the game quits whatever the answer.
local function SayGoodbye()
  http:DownLoad(base .. "/bye", Quit, nil, Quit)
end

local function AskForMissingPage()
  http:DownLoad(base .. "/missing", function() Log("unexpected page") SayGoodbye() end, nil,
    function(message)
      Log("missing page: %s", message)
      SayGoodbye()
    end)
end

local function UploadScore()
  local score = cjson.encode({ player = "hero", score = 42 })
  http:UpLoad(base .. "/score", score, function()
    Log("score uploaded")
    AskForMissingPage()
  end, function(message)
    Log("upload failed: %s", message)
    SayGoodbye()
  end)
end

function GameStart()
  http = Tessel.HttpController.Instance
  http:Setup()
  local started = http:DownLoad(base .. "/news.json.gz", function(bytes)
    local news = cjson.decode(bytes:ToUTF8String())
    Log("news: %d bytes, headline \"%s\", %d items", bytes.Length, news.headline, #news.items)
    UploadScore()
  end, nil, function(message)
    Log("news failed: %s", message)
    SayGoodbye()
  end, true)
  Log("download started: %s", tostring(started))
end
