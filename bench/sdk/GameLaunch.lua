-- The SDK benchmark's scripts: the host runs this file as its entry script, and the
-- benchmark calls Setup once the SDK simulator and Bench.ReadyFlag are in place.
function GameStart() end

function Setup()
  results = 0
  game = { onSdkCallback = function(self, json) results = results + 1 end }
  sdk = Engine.SceneObject.New("Sdk"):AddComponent(Tessel.ScriptedZendroSdk)
  sdk:SetLuaTableCallback(game)
  flag = Bench.ReadyFlag.New()
end

function queries(n)
  local s = sdk
  for i = 1, n do s:CallSDK("InterstitialIsReady", "{}") end
end

function direct(n)
  local f = flag
  for i = 1, n do f:IsReady() end
end

function showAd() sdk:CallSDK("ShowRewardVideoAd", "{}") end

function deliver(json) game:onSdkCallback(json) end
