-- The hero's portrait: a UI image whose sprite comes from a bundle and is swapped by
-- bundle name. Every change of the shown sprite is logged.
local Log = require "game.Log"

local Portrait = {}
Portrait.__index = Portrait

function Portrait.New(bundle)
  local object = Engine.SceneObject.New("Portrait")
  local self = setmetatable({}, Portrait)
  self.image = object:AddComponent("UI.Image")
  self.swap = object:AddComponent("Tessel.FacetChangeImage")
  -- Synchronous: the bundle's dependency is loaded before it.
  self.swap:Load(bundle)
  self.shown = self:SpriteName()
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
    Log.Info("portrait swapped to %s (frames since asked: %d)", name,
      Engine.Time.frameCount - self.askedAt)
  end
end

return Portrait
