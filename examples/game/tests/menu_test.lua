-- The menu's controls, clicked through the UI event system.
local test = require("tessel.test")
local Menu = require("game.Menu")

describe("Menu", function()
  -- Each test builds its own menu: the last one's goes first.
  after_each(function()
    Engine.SceneObject.Destroy(Engine.SceneObject.Find("Canvas"))
    test.frames(1)
  end)

  it("counts boost clicks on the button's label", function()
    local menu = Menu.New()
    assert.are.equal("Boost", menu.boostLabel.text)
    test.ui.click("Canvas/Menu/Boost")
    test.ui.click("Canvas/Menu/Boost")
    assert.are.equal(2, menu.boosts)
    assert.are.equal("Boost x2", menu.boostLabel.text)
  end)

  it("does not count a click on the title", function()
    local menu = Menu.New()
    test.ui.click("Canvas/Menu/Title")
    assert.are.equal(0, menu.boosts)
  end)

  it("drags its volume slider and fills it to the new value", function()
    local menu = Menu.New()
    test.ui.drag("Canvas/Menu/Volume", { 500, 60 }, { 800, 60 }, 3)
    assert.is_true(menu.volume.value > 0.85 and menu.volume.value < 0.95)
    local fill = menu.volumeFill:GetComponent(Engine.UI.RectTransform)
    assert.are.equal(menu.volume.value, fill.anchorMax.x)
  end)

  it("spins its icon a quarter turn every quarter second", function()
    Menu.New()
    local spinner = Engine.SceneObject.Find("Canvas/Menu/Spinner")
    test.advance(0.25)
    local first = spinner.transform.eulerAngles.z
    test.advance(0.25)
    assert.is_true(math.abs(spinner.transform.eulerAngles.z - first - 90) < 0.01)
  end)
end)
