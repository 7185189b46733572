-- Entry script of the example game: the host runs this file, then calls GameStart.
local Game = require "game.Game"

function GameStart()
  Game.Start()
end
