local Options = require "game.Options"

describe("Options.Parse", function()
  it("takes no arguments", function()
    assert.are.same({}, Options.Parse({}))
    assert.are.same({}, Options.Parse(nil))
  end)

  it("reads a server address and a JSON address", function()
    assert.are.same({ host = "10.0.0.2", port = 7070, json = "http://10.0.0.2/a.json" },
      Options.Parse({ "server=10.0.0.2:7070", "json=http://10.0.0.2/a.json" }))
  end)

  it("refuses what it cannot use, saying why", function()
    local cases = {
      { "server=example.org:7070", "server=example.org:7070: expected IPV4:PORT, such as 127.0.0.1:7070" },
      { "server=10.0.0.2:70000", "server=10.0.0.2:70000: expected IPV4:PORT, such as 127.0.0.1:7070" },
      { "json=ftp://x", "unknown argument json=ftp://x (server=IPV4:PORT or json=http://...)" },
      { "fast", "unknown argument fast (server=IPV4:PORT or json=http://...)" },
    }
    for _, case in ipairs(cases) do
      local options, problem = Options.Parse({ case[1] })
      assert.is_nil(options)
      assert.are.equal(case[2], problem)
    end
  end)
end)
