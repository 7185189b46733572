-- The loot after a fight: a panel made from its bundle with a script table, on a canvas of
-- its own, and a coin that flies from the fallen foe's place in the world onto the
-- panel's counter, found through the panel's container. The coin is a UI image: the
-- flight moves its node, which is its placement, so it is drawn all the way.
local Log = require "game.Log"

local Loot = {}

local LootPanel = {}

function LootPanel:onDestroy()
  Log.Info("loot panel closed")
end

-- Where the foe stood in the world.
local kFoeAt = Vector3.New(-3, 0, 0)

local function Stretch(object)
  local rect = object:AddComponent(Engine.UI.RectTransform)
  rect.anchorMin, rect.anchorMax = Vector2.New(0, 0), Vector2.New(1, 1)
  rect.sizeDelta = Vector2.New(0, 0)
  return rect
end

-- The counter near the panel's upper-right corner (below the menu's spinning icon): a box
-- with a caption.
local function DressCounter(counter)
  local rect = counter:AddComponent(Engine.UI.RectTransform)
  rect.anchorMin, rect.anchorMax = Vector2.New(1, 1), Vector2.New(1, 1)
  rect.anchoredPosition = Vector2.New(-140, -150)
  rect.sizeDelta = Vector2.New(160, 50)
  counter:AddComponent(Engine.UI.Image):SetColor(0.25, 0.2, 0.1, 0.9)
  local caption = Engine.SceneObject.New("Caption")
  caption.transform:SetParent(counter.transform, false)
  Stretch(caption)
  local text = caption:AddComponent(Engine.UI.Text)
  text.text = "Gold"
  text.fontSize = 28
  text.alignment = 4 -- middle centre
  text:SetColor(1, 0.85, 0.3, 1)
end

function Loot.Show(bundle)
  local panel = TesselUIUtil.CreateUI(bundle, LootPanel)
  if panel == nil then
    Log.Info("no loot panel in %s", bundle)
    return
  end
  local canvasObject = Engine.SceneObject.New("LootCanvas")
  local canvas = canvasObject:AddComponent(Engine.UI.Canvas)
  canvas.referenceResolution = Vector2.New(1280, 720)
  canvas.sortingOrder = 1
  panel.transform:SetParent(canvasObject.transform, false)
  local area = Stretch(panel)
  local counter = panel:GetComponent(Tessel.SceneObjectContainer):Get("counter")
  DressCounter(counter)
  Log.Info("loot panel from %s, counter at %s", bundle, tostring(counter.transform.position))

  local coin = Engine.SceneObject.New("coin")
  coin.transform:SetParent(panel.transform, false)
  coin:AddComponent(Engine.UI.RectTransform).sizeDelta = Vector2.New(64, 64)
  coin:AddComponent(Engine.UI.Image).sprite =
    Tessel.RESLoad.Instance:Load("items/coin"):LoadAsset("coin", Engine.Sprite)
  coin.transform.localPosition = TesselUIUtil.WorldToFacetPosition(kFoeAt, Engine.Camera.main, area)
  local flight = coin:AddComponent(Tessel.ScriptedTrackBezier)
  flight.speed = 1200 -- canvas units per second
  flight:SetFinishLuaHandle(function()
    Log.Info("coin landed on the counter at %s", tostring(coin.transform.position))
    Engine.SceneObject.Destroy(coin)
    TesselUIUtil.Destroy(panel, 0.2)
    TesselUIUtil.Destroy(canvasObject, 0.2)
  end)
  flight:Play(counter)
end

return Loot
