-- The host runs this file, then calls GameStart.
local TitleScreen = require "game.TitleScreen"

function GameStart()
  TitleScreen.New()
end
