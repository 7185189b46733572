-- A title screen on a screen-overlay canvas: a title and a Start button. A click reaches
-- the script through the UI event relay; `tessel run . --input input/start.json`
-- clicks it without a mouse.
local Log = require "game.Log"
local StartLabel = require "game.StartLabel"

local TitleScreen = {}
TitleScreen.__index = TitleScreen

-- A child of `parent` centred at (x, y) from the canvas centre, w by h.
local function Node(name, parent, x, y, w, h)
  local object = Engine.SceneObject.New(name)
  object.transform:SetParent(parent.transform)
  local rect = object:AddComponent(Engine.UI.RectTransform)
  rect.anchoredPosition = Vector2.New(x, y)
  rect.sizeDelta = Vector2.New(w, h)
  return object
end

-- A text filling `parent`, centred.
local function Label(parent, text, size)
  local object = Node("Label", parent, 0, 0, 0, 0)
  local rect = object:GetComponent(Engine.UI.RectTransform)
  rect.anchorMin, rect.anchorMax = Vector2.New(0, 0), Vector2.New(1, 1)
  local label = object:AddComponent(Engine.UI.Text)
  label.text = text
  label.fontSize = size
  label.alignment = 4 -- middle centre
  label:SetColor(1, 1, 1, 1)
  return label
end

function TitleScreen.New()
  local self = setmetatable({ clicks = 0 }, TitleScreen)
  local canvas = Engine.SceneObject.New("Canvas")
  canvas:AddComponent(Engine.UI.Canvas).referenceResolution = Vector2.New(1280, 720)
  local screen = Engine.SceneObject.New("Title")
  screen.transform:SetParent(canvas.transform)
  local area = screen:AddComponent(Engine.UI.RectTransform)
  area.anchorMin, area.anchorMax = Vector2.New(0, 0), Vector2.New(1, 1)
  area.sizeDelta = Vector2.New(0, 0)
  screen:AddComponent(Engine.UI.Image):SetColor(0.12, 0.14, 0.22, 1)

  Label(Node("Name", screen, 0, 200, 900, 100), "@NAME@", 64)
  local start = Node("Start", screen, 0, -150, 320, 96)
  start:AddComponent(Engine.UI.Image):SetColor(0.2, 0.45, 0.85, 1)
  start:AddComponent(Engine.UI.Button)
  self.startLabel = Label(start, StartLabel.Text(0), 36)
  TesselEventTrggerUtil.AddListener(start, "onClick", TitleScreen.OnStart, self)
  Log.Info("title screen ready")
  return self
end

function TitleScreen:OnStart(go, _data)
  self.clicks = self.clicks + 1
  self.startLabel.text = StartLabel.Text(self.clicks)
  Log.Info("%s clicked: %s", go.name, self.startLabel.text)
end

return TitleScreen
