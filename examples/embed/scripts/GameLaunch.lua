-- Entry script of the embedding example: the host runs this file, then calls GameStart.
-- It uses the host's own binding (Embed.Host), the pb module and the beats, and sets
-- EmbedResult to "ok" when everything it checked held.

local frames = 0
local motdSeen = false

local function check(condition, what)
  if not condition then
    EmbedResult = "failed: " .. what
    error(what)
  end
end

-- [doc:pb]
local function MatchRoundTrip()
  local ok, position = pb.load(Embed.Host.ReadFile("match.pb"))
  check(ok, "match.pb is not a descriptor set (byte " .. position .. ")")
  local bytes = pb.encode("embed.MatchState", {
    match_id = "9007199254740993",  -- beyond 2^53: a decimal string
    round = 3,
    units = { { id = 1, kind = "archer", hp = 90 }, { id = 2, kind = "knight", hp = 0 } },
    scores = { red = 2, blue = 1 },
    winner = "red",
  })
  local state = pb.decode("embed.MatchState", bytes)
  check(state.match_id == "9007199254740993" and state.round == 3, "match fields")
  check(#state.units == 2 and state.units[2].hp == 0, "units (a zero hp reads as 0)")
  check(state.scores.red == 2 and state.winner == "red" and state.draw == nil, "scores and oneof")
  TesselDebug.Log("pb: " .. #bytes .. " bytes, " .. #state.units .. " units, winner " .. state.winner)
end
-- [/doc:pb]

local function Tick()
  frames = frames + 1
  if frames == 30 then
    check(Embed.Host.counted() >= 29, "the host component counted the frames")
    check(motdSeen, "the host's web answer reached the scripts")
    EmbedResult = EmbedResult or "ok"
    Engine.Application.Quit()
  end
end

-- Called by the host once its web request is answered.
function OnMotd(text)
  check(text == "welcome", "motd")
  motdSeen = true
  TesselDebug.Log("motd: " .. text)
end

function GameStart()
  MatchRoundTrip()
  UpdateBeat:Add(Tick)
end
