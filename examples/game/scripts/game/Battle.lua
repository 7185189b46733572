-- The fight: the hero strikes whenever the strike cooldown has run out, until the enemy
-- has no hit points left.
local Log = require "game.Log"

local Battle = {}

local COOLDOWN = "strike"
local COOLDOWN_SECONDS = 0.8
local REPORT_EVERY = 0.4

-- Suspends the calling coroutine until the cooldown has run out.
local function WaitForCooldown()
  local ready = false
  Tessel.CSTimer.Instance:SetupCoolDown(COOLDOWN, COOLDOWN_SECONDS,
    function(remain)
      if remain > 0 then Log.Info("strike ready in %.1f s", remain) end
    end,
    function() ready = true end,
    REPORT_EVERY, true)
  while not ready do
    Yield()
  end
end

function Battle.Run(portrait, enemy)
  local audio = Tessel.AudioManager.Instance
  local strikes = 0
  Log.Info("a %s appears with %d hit points", enemy.name, enemy.hp)
  while enemy.hp > 0 do
    WaitForCooldown()
    strikes = strikes + 1
    audio:PlaySoul("audio/swing")
    portrait:Show("ui/hero_attack")
    enemy.hp = math.max(0, enemy.hp - enemy.damagePerStrike)
    audio:PlaySoul("audio/hit")
    Log.Info("strike %d: %s has %d hit points left", strikes, enemy.name, enemy.hp)
    WaitForSeconds(0.3)
    portrait:Show("ui/hero_idle")
  end
  audio:PlaySoul("audio/victory")
  Log.Info("the %s is defeated after %d strikes", enemy.name, strikes)
  return strikes
end

return Battle
