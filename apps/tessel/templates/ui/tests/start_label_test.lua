local StartLabel = require "game.StartLabel"

describe("StartLabel.Text", function()
  it("says Start before the first click", function()
    assert.are.equal("Start", StartLabel.Text(0))
  end)

  it("counts the clicks", function()
    assert.are.equal("Started (1)", StartLabel.Text(1))
    assert.are.equal("Started (12)", StartLabel.Text(12))
  end)
end)
