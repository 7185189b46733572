-- The game's small UI on a screen-overlay canvas: a boost button, a volume slider and a
-- spinning icon. Clicks and slider changes reach the script through the UI event relays;
-- a headless run can press them with `tessel run --input` (see input/menu.json).
local Log = require "game.Log"

local Menu = {}
Menu.__index = Menu

-- A child of `parent` centred at (x, y) from the canvas centre, w by h, with an image.
local function Element(name, parent, x, y, w, h)
  local object = Engine.SceneObject.New(name)
  object.transform:SetParent(parent.transform)
  local rect = object:AddComponent(Engine.UI.RectTransform)
  rect.anchoredPosition = Vector2.New(x, y)
  rect.sizeDelta = Vector2.New(w, h)
  object:AddComponent(Engine.UI.Image)
  return object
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

  local boost = Element("Boost", menu, 0, -200, 240, 80)
  boost:AddComponent(Engine.UI.Button)
  local label = Element("Label", boost, 0, 0, 240, 80)
  label:AddComponent(Engine.UI.Text).text = "Boost"
  TesselEventTrggerUtil.AddListener(boost, "onClick", Menu.OnBoost, self)

  local volume = Element("Volume", menu, 0, -300, 400, 30)
  self.volume = volume:AddComponent(Engine.UI.Slider)
  self.volume:SetValueWithoutNotify(0.6)
  TesselEventTrggerUtil.AddListener(volume, "Slider_onValueChanged", Menu.OnVolume, self)

  local spinner = Element("Spinner", menu, 560, 300, 64, 64)
  self.spin = LuaCallTween.New():DoBlendableRotateBy(spinner.transform, 360, 1, true)
  Log.Info("menu ready: boost button, volume slider at %.1f, spinning icon", self.volume.value)
  return self
end

function Menu:OnBoost(go, data)
  self.boosts = self.boosts + 1
  Log.Info("menu: %s clicked (%d)", go.name, self.boosts)
end

function Menu:OnVolume(go, value)
  Log.Info("menu: %s set to %.2f", go.name, value)
end

function Menu:Report()
  Log.Info("menu: %d boosts, volume %.2f, icon spinning: %s", self.boosts, self.volume.value,
    tostring(self.spin.isPlaying))
end

return Menu
