-- Background music, the volumes and a report of the players, through the AudioManager.
local Log = require "game.Log"

local Music = {}

-- The AudioManager keeps its players on child objects: "music_ground" and "soul_<n>".
local function Players()
  local node = Engine.SceneObject.Find("AudioManager").transform
  local players = {}
  for i = 0, node.childCount - 1 do
    local child = node:GetChild(i)
    players[child.name] = child.sceneObject:GetComponent("Tessel.AudioPlayer")
  end
  return players
end

function Music.Start(bundle)
  local audio = Tessel.AudioManager.Instance
  audio:SetMusicVolume(0.6)
  audio:SetSoulVolume(0.9)
  audio:PlayMusic(bundle)
  local player = Players().music_ground
  StartCoroutine(function()
    while player:GetBundleName() ~= bundle do
      Yield()
    end
    local source = player:GetAudioSource()
    Log.Info("music %s playing: %s, looping: %s, volume %.1f", bundle,
      tostring(source.isPlaying), tostring(source.loop), source.volume)
  end)
end

-- Logs the music player's state and what each sound-effect player holds.
function Music.Report()
  local sounds = {}
  for name, player in pairs(Players()) do
    if name ~= "music_ground" then
      sounds[#sounds + 1] = name .. "=" .. tostring(player:GetBundleName())
    end
  end
  table.sort(sounds)
  local music = Players().music_ground:GetAudioSource()
  Log.Info("music still playing: %s; sound-effect players: %s", tostring(music.isPlaying),
    table.concat(sounds, ", "))
end

return Music
