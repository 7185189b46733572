-- The game's small UI on a screen-overlay canvas: a boost button, a volume slider and a
-- spinning icon. Clicks and slider changes reach the script through the UI event relays;
-- a headless run can press them with `tessel run --input` (see input/menu.json).
local Log = require "game.Log"

local Menu = {}
Menu.__index = Menu

-- A child of `parent` centred at (x, y) from the canvas centre, w by h.
local function Node(name, parent, x, y, w, h)
  local object = Engine.SceneObject.New(name)
  object.transform:SetParent(parent.transform)
  local rect = object:AddComponent(Engine.UI.RectTransform)
  rect.anchoredPosition = Vector2.New(x, y)
  rect.sizeDelta = Vector2.New(w, h)
  return object
end

-- The same with an image of the colour r, g, b.
local function Element(name, parent, x, y, w, h, r, g, b)
  local object = Node(name, parent, x, y, w, h)
  object:AddComponent(Engine.UI.Image):SetColor(r, g, b, 1)
  return object
end

-- A text label filling `parent`, centred, in the colour r, g, b.
local function Label(parent, text, size, r, g, b)
  local object = Node("Label", parent, 0, 0, 0, 0)
  local rect = object:GetComponent(Engine.UI.RectTransform)
  rect.anchorMin, rect.anchorMax = Vector2.New(0, 0), Vector2.New(1, 1)
  local label = object:AddComponent(Engine.UI.Text)
  label.text = text
  label.fontSize = size
  label.alignment = 4 -- middle centre
  label:SetColor(r, g, b, 1)
  return label
end

function Menu.New()
  local self = setmetatable({ boosts = 0 }, Menu)
  local canvas = Engine.SceneObject.New("Canvas")
  canvas:AddComponent(Engine.UI.Canvas).referenceResolution = Vector2.New(1280, 720)
  local menu = Engine.SceneObject.New("Menu")
  menu.transform:SetParent(canvas.transform)
  local area = menu:AddComponent(Engine.UI.RectTransform)
  area.anchorMin, area.anchorMax = Vector2.New(0, 0), Vector2.New(1, 1)
  area.sizeDelta = Vector2.New(0, 0)
  -- See-through: the camera's background shows, with the world's sprites drawn on it.
  menu:AddComponent(Engine.UI.Image):SetColor(0.12, 0.14, 0.22, 0)

  Label(Node("Title", menu, 0, 300, 800, 80), "Strike Demo", 48, 1, 0.85, 0.3)
  local boost = Element("Boost", menu, 0, -200, 240, 80, 0.2, 0.45, 0.85)
  boost:AddComponent(Engine.UI.Button)
  self.boostLabel = Label(boost, "Boost", 32, 1, 1, 1)
  TesselEventTrggerUtil.AddListener(boost, "onClick", Menu.OnBoost, self)

  Label(Node("VolumeCaption", menu, -300, -300, 160, 30), "Volume", 24, 0.8, 0.8, 0.9)
  local volume = Element("Volume", menu, 0, -300, 400, 30, 0.3, 0.3, 0.4)
  self.volume = volume:AddComponent(Engine.UI.Slider)
  self.volume:SetValueWithoutNotify(0.6)
  TesselEventTrggerUtil.AddListener(volume, "Slider_onValueChanged", Menu.OnVolume, self)

  self.volumeFill = Element("Fill", volume, 0, 0, 0, 0, 0.3, 0.8, 0.5)
  self:ShowVolume(self.volume.value)

  local spinner = Element("Spinner", menu, 560, 300, 64, 64, 1, 0.6, 0.2)
  self.spin = LuaCallTween.New():DoBlendableRotateBy(spinner.transform, 360, 1, true)
  Log.Info("menu ready: boost button, volume slider at %.1f, spinning icon", self.volume.value)
  return self
end

function Menu:OnBoost(go, _data)
  self.boosts = self.boosts + 1
  Log.Info("menu: %s clicked (%d)", go.name, self.boosts)
  self.boostLabel.text = string.format("Boost x%d", self.boosts)
end

function Menu:OnVolume(go, value)
  Log.Info("menu: %s set to %.2f", go.name, value)
  self:ShowVolume(value)
end

-- The slider's filled part: its left `value` share.
function Menu:ShowVolume(value)
  local rect = self.volumeFill:GetComponent(Engine.UI.RectTransform)
  rect.anchorMin, rect.anchorMax = Vector2.New(0, 0), Vector2.New(value, 1)
  rect.sizeDelta = Vector2.New(0, 0)
end

function Menu:Report()
  Log.Info("menu: %d boosts, volume %.2f, icon spinning: %s", self.boosts, self.volume.value,
    tostring(self.spin.isPlaying))
end

return Menu
