-- The loot after a fight: a panel made from its bundle with a script table, and a coin
-- that flies along a curve onto the panel's counter, found through the panel's container.
-- The coin is a sprite in the world, drawn by the game's camera.
local Log = require "game.Log"

local Loot = {}

local LootPanel = {}

function LootPanel:onDestroy()
  Log.Info("loot panel closed")
end

function Loot.Show(bundle)
  local panel = TesselUIUtil.CreateUI(bundle, LootPanel)
  if panel == nil then
    Log.Info("no loot panel in %s", bundle)
    return
  end
  local counter = panel:GetComponent(Tessel.SceneObjectContainer):Get("counter")
  Log.Info("loot panel from %s, counter at %s", bundle, tostring(counter.transform.position))

  local coin = Engine.SceneObject.New("coin")
  coin.transform.position = Vector3.New(-3, 0, 0)
  -- The flight turns the coin along its path; its picture, a child, keeps facing the camera.
  local picture = Engine.SceneObject.New("coin picture")
  picture.transform:SetParent(coin.transform, false)
  local look = picture:AddComponent(Engine.SpriteRenderer)
  look.sprite = Tessel.RESLoad.Instance:Load("items/coin"):LoadAsset("coin", Engine.Sprite)
  look.sortingOrder = 1
  local function FaceCamera()
    picture.transform.rotation = Quaternion.Identity()
  end
  LateUpdateBeat:Add(FaceCamera)
  local flight = coin:AddComponent(Tessel.ScriptedTrackBezier)
  flight.speed = 10
  flight:SetFinishLuaHandle(function()
    Log.Info("coin landed on the counter at %s", tostring(coin.transform.position))
    LateUpdateBeat:Remove(FaceCamera)
    Engine.SceneObject.Destroy(coin)
    TesselUIUtil.Destroy(panel, 0.2)
  end)
  flight:Play(counter)
end

return Loot
