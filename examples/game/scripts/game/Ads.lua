-- A rewarded video through the platform SDK component: the game asks whether an ad is
-- ready, shows it, and grants the reward when the SDK reports that it was watched.
local cjson = require "cjson"
local Log = require "game.Log"

local Ads = {}
Ads.__index = Ads

function Ads.New()
  local self = setmetatable({}, Ads)
  local object = Engine.SceneObject.New("Sdk")
  self.sdk = object:AddComponent(Tessel.ScriptedZendroSdk)
  -- Results arrive at self:onSdkCallback(json), one frame after the SDK answers.
  self.sdk:SetLuaTableCallback(self)
  return self
end

function Ads:ShowRewardedVideo(onReward)
  -- A host without the platform SDK makes the call a script error; the game plays on.
  local ok, ready = pcall(self.sdk.CallSDK, self.sdk, "RewardAdIsReady", "{}")
  if not ok then
    Log.Info("no platform SDK: %s", tostring(ready))
    return
  end
  Log.Info("rewarded video ready: %s", tostring(ready))
  if not ready then return end
  self.onReward = onReward
  self.askedAt = Engine.Time.frameCount
  self.sdk:CallSDK("ShowRewardVideoAd", "{}")
end

function Ads:onSdkCallback(json)
  local result = cjson.decode(json)
  Log.Info("sdk result %s: code %d (frames since asked: %d)", result.func, result.code,
    Engine.Time.frameCount - self.askedAt)
  if result.func == "ShowRewardVideoAd" and self.onReward then
    self.onReward()
    self.onReward = nil
  end
end

return Ads
