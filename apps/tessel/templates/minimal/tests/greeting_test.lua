local Greeting = require "game.Greeting"

describe("Greeting.Text", function()
  it("greets by name", function()
    assert.are.equal("Hello, Ada!", Greeting.Text("Ada"))
  end)

  it("greets without a name", function()
    assert.are.equal("Hello!", Greeting.Text(nil))
    assert.are.equal("Hello!", Greeting.Text(""))
  end)
end)
