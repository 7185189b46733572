-- The fight on the virtual clock: strikes come one cooldown (0.8 s) apart, each followed
-- by a 0.3 s pause, until the enemy's hit points are gone.
local test = require("tessel.test")
local Battle = require("game.Battle")

-- A portrait that records what it was asked to show.
local function FakePortrait()
  local shown = {}
  return { shown = shown, Show = function(_, name) shown[#shown + 1] = name end }
end

describe("Battle.Run", function()
  it("strikes once per cooldown until the enemy falls", function()
    local portrait = FakePortrait()
    local enemy = { name = "slime", hp = 7, damagePerStrike = 3 }
    local strikes
    StartCoroutine(function() strikes = Battle.Run(portrait, enemy) end)

    test.advance(0.75)
    assert.are.equal(7, enemy.hp)      -- the first cooldown is still running
    test.advance(0.1)
    assert.are.equal(4, enemy.hp)      -- the first strike
    assert.are.same({ "ui/hero_attack" }, portrait.shown)
    test.advance(0.3)
    assert.are.same({ "ui/hero_attack", "ui/hero_idle" }, portrait.shown)

    test.advance(2.5)                  -- two more strikes, the last one capped at zero
    assert.are.equal(0, enemy.hp)
    assert.are.equal(3, strikes)
  end)

  it("does not strike an enemy that is already down", function()
    local portrait = FakePortrait()
    local strikes
    StartCoroutine(function()
      strikes = Battle.Run(portrait, { name = "ghost", hp = 0, damagePerStrike = 5 })
    end)
    assert.are.equal(0, strikes)
    assert.are.same({}, portrait.shown)
  end)
end)
