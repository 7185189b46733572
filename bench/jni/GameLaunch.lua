-- The JNI benchmark's scripts: the host runs this file as its entry script, and the
-- benchmark calls Setup once the bridge and Bench.Bridge are in place.
function GameStart() end

function Setup()
  results = 0
  game = { onSdkCallback = function(self, json) results = results + 1 end }
  sdk = Engine.SceneObject.New("Sdk"):AddComponent(Tessel.ScriptedZendroSdk)
  sdk:SetLuaTableCallback(game)
  bridge = Bench.Bridge.New()
end

function checks(n)
  local b = bridge
  for i = 1, n do b:Check("level-3", i) end
end

function queries(n)
  local s = sdk
  for i = 1, n do s:CallSDK("InterstitialIsReady", "{}") end
end

function showAd() sdk:CallSDK("ShowRewardVideoAd", "{}") end
