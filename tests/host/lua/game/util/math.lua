-- A module reached as require("game.util.math") from the host tests.
local M = {}

function M.twice(x)
  return 2 * x
end

return M
