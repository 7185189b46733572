-- The hero's portrait: a UI image whose sprite comes from a bundle and is swapped by
-- bundle name. Every change of the shown sprite is logged.
local Log = require "game.Log"

local Portrait = {}
Portrait.__index = Portrait

-- The portrait sits on a canvas of its own, left of the menu, above a caption.
local function Place(object)
  local canvas = Engine.SceneObject.New("PortraitCanvas")
  local layer = canvas:AddComponent(Engine.UI.Canvas)
  layer.referenceResolution = Vector2.New(1280, 720)
  layer.sortingOrder = 1
  object.transform:SetParent(canvas.transform)
  local rect = object:AddComponent(Engine.UI.RectTransform)
  rect.anchoredPosition = Vector2.New(-420, 40)
  rect.sizeDelta = Vector2.New(256, 256)
  local caption = Engine.SceneObject.New("Caption")
  caption.transform:SetParent(canvas.transform)
  local captionRect = caption:AddComponent(Engine.UI.RectTransform)
  captionRect.anchoredPosition = Vector2.New(-420, -120)
  captionRect.sizeDelta = Vector2.New(300, 40)
  local text = caption:AddComponent(Engine.UI.Text)
  text.fontSize = 24
  text.alignment = 4 -- middle centre
  text:SetColor(0.9, 0.9, 1, 1)
  return text
end

function Portrait.New(bundle)
  local object = Engine.SceneObject.New("Portrait")
  local self = setmetatable({}, Portrait)
  self.caption = Place(object)
  self.image = object:AddComponent("UI.Image")
  self.swap = object:AddComponent("Tessel.FacetChangeImage")
  -- Synchronous: the bundle's dependency is loaded before it.
  self.swap:Load(bundle)
  self.shown = self:SpriteName()
  self.caption.text = self.shown
  Log.Info("portrait shows %s from %s", self.shown, bundle)
  UpdateBeat:Add(Portrait.Watch, self)
  return self
end

function Portrait:SpriteName()
  local sprite = self.image.sprite
  return sprite and sprite.name or "nothing"
end

-- Asynchronous: the old sprite stays until the new bundle has arrived.
function Portrait:Show(bundle)
  self.askedAt = Engine.Time.frameCount
  self.swap:AsyncLoad(bundle)
end

function Portrait:Watch()
  local name = self:SpriteName()
  if name ~= self.shown then
    self.shown = name
    self.caption.text = name
    Log.Info("portrait swapped to %s (frames since asked: %d)", name,
      Engine.Time.frameCount - self.askedAt)
  end
end

return Portrait
