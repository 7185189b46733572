-- The game's flow: music, the menu, the hero's portrait, a rewarded video, one fight and
-- its loot, then the game quits by itself.
local Ads = require "game.Ads"
local Log = require "game.Log"
local Music = require "game.Music"
local Portrait = require "game.Portrait"
local Battle = require "game.Battle"
local Loot = require "game.Loot"
local Menu = require "game.Menu"

local Game = {}

-- The camera that draws the world (the coin) below the menu's canvases.
local function MakeCamera()
  local object = Engine.SceneObject.New("MainCamera")
  object.transform.position = Vector3.New(0, 0, -10)
  local camera = object:AddComponent(Engine.Camera)
  camera.orthographic = true
  camera.orthographicSize = 5
  camera:SetBackgroundColor(0.12, 0.14, 0.22, 1)
end

local function Play()
  MakeCamera()
  Music.Start("audio/theme")
  local menu = Menu.New()
  local portrait = Portrait.New("ui/hero_idle")
  -- The reward arrives while the fight is on; it does not hold the game up.
  local gold = 0
  Ads.New():ShowRewardedVideo(function()
    gold = gold + 50
    Log.Info("reward granted: the hero has %d gold", gold)
  end)
  Battle.Run(portrait, { name = "stone golem", hp = 12, damagePerStrike = 3 })
  Loot.Show("ui/loot_panel")
  WaitForSeconds(1.0)
  Music.Report()
  menu:Report()
  Log.Info("game over, quitting")
  Engine.Application.Quit()
end

function Game.Start()
  Log.Info("boot: game data in %s", Engine.Application.dataPath)
  StartCoroutine(Play)
end

return Game
