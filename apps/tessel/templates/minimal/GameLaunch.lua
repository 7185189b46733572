-- The host runs this file, then calls GameStart.
local Greeting = require "game.Greeting"
local Log = require "game.Log"

function GameStart()
  local canvas = Engine.SceneObject.New("Canvas")
  canvas:AddComponent(Engine.UI.Canvas).referenceResolution = Vector2.New(1280, 720)
  local title = Engine.SceneObject.New("Title")
  title.transform:SetParent(canvas.transform)
  local rect = title:AddComponent(Engine.UI.RectTransform)
  rect.sizeDelta = Vector2.New(1000, 120)
  local text = title:AddComponent(Engine.UI.Text)
  text.text = Greeting.Text("@NAME@")
  text.fontSize = 64
  text.alignment = 4 -- middle centre
  text:SetColor(1, 0.85, 0.3, 1)
  Log.Info("%s", text.text)

  local seconds = 0
  UpdateBeat:Add(function()
    if math.floor(Engine.Time.time) > seconds then
      seconds = math.floor(Engine.Time.time)
      Log.Info("running for %d s", seconds)
    end
  end)
end
