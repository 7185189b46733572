-- The busted output handler of tessel test: busted's terminal output as usual, and every
-- test's result collected into package.loaded["tessel.test.results"] for the tool (its
-- totals and JUnit XML): { name, status, message, trace, seconds } per test, and one
-- error entry per failure outside a test (a file that does not load, an error in a
-- describe block or a hook).
return function(options)
  local busted = require("busted")
  local terminal = require("busted.outputHandlers.utfTerminal")(options)
  local results = {}
  package.loaded["tessel.test.results"] = results
  local problems = {}  -- by test element: its failure or error

  -- The describe blocks open now, outermost first: tests run one at a time inside them.
  local blocks = {}
  busted.subscribe({ "describe", "start" }, function(element)
    blocks[#blocks + 1] = element.name
    return nil, true
  end)
  busted.subscribe({ "describe", "end" }, function()
    blocks[#blocks] = nil
    return nil, true
  end)

  local function fullName(element)
    local names = { unpack(blocks) }
    if element.descriptor ~= "describe" and element.name then names[#names + 1] = element.name end
    return table.concat(names, " ")
  end

  local function where(element, debug)
    local trace = (debug and debug.traceback) or ""
    local info = debug or element.trace
    if info and info.short_src then
      return info.short_src .. ":" .. tostring(info.currentline) .. "\n" .. trace
    end
    return trace
  end

  local function text(message)
    if type(message) == "string" then return message end
    return tostring(message)
  end

  busted.subscribe({ "test", "end" }, function(element, parent, status)
    local problem = problems[element]
    results[#results + 1] = {
      name = fullName(element),
      status = status,
      message = problem and problem.message or "",
      trace = problem and problem.trace or "",
      seconds = element.duration or 0,
    }
    return nil, true
  end)

  local function failed(status)
    return function(element, parent, message, debug)
      local entry = { message = text(message), trace = where(element, debug) }
      if element.descriptor == "it" then
        problems[element] = entry
      else
        local name = element.descriptor == "file" and element.name or
          (element.descriptor .. " " .. fullName(element))
        results[#results + 1] = {
          name = name, status = status, message = entry.message, trace = entry.trace,
          seconds = 0,
        }
      end
      return nil, true
    end
  end
  busted.subscribe({ "failure" }, failed("failure"))
  busted.subscribe({ "error" }, failed("error"))
  return terminal
end
