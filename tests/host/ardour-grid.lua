-- Exports TUNDRIX's key pair from a headless Ardour session playing the step
-- pattern, to measure where its hits land against Ardour's own grid.
--   PLUGINDIR SESSIONDIR NAME EXPORTDIR FORMAT ID TEMPO BEATS EXPORT...
-- FORMAT is LXVST, LV2 or VST3 and ID the plug-in's name, URI or class name.
-- The session runs at 48 kHz and TEMPO; each EXPORT is "NAME:PATTERN:START"
-- (PATTERN 0 Four Floor, 4 Custom 16 with steps 1, 2, 4, 7, 10, 11 and 16 on
-- and 62 % swing; START in beats) and writes NAME.wav, BEATS beats from START.
-- The plug-in's four outputs are on the track with its key pair (Pulse, 0 dB)
-- alone on the master bus. Exits non-zero on the first failure.
local pluginDir, sessionDir, sessionName, exportDir = arg[1], arg[2], arg[3], arg[4]
local format, pluginId = arg[5], arg[6]
local tempo, beats = tonumber(arg[7]), tonumber(arg[8])

local floatWavPreset = "8d7e2f3a-4b1c-4e5d-9f60-7a8b9c0d1e2f"
local rate = 48000
local kPattern, kKeyLevel, kKeyKind, kSwing, kStep1 = 4, 9, 10, 14, 16
local customSteps = {[1] = true, [2] = true, [4] = true, [7] = true, [10] = true, [11] = true, [16] = true}
-- VST 2.4 values are normalised; LV2 ports and Ardour's VST 3 controls plain.
local plain = format ~= "LXVST"

local function fail(message)
  print("FAIL: " .. message)
  os.exit(1)
end

local function set(proc, index, normalised, plainValue)
  local value = plain and plainValue or normalised
  if not ARDOUR.LuaAPI.set_processor_param(proc, index, value) then fail("setting parameter " .. index) end
end

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
if not backend then fail("no Dummy backend") end
backend:set_device_name("Silence")
if format == "LXVST" then ARDOUR.config():set_plugin_path_lxvst(pluginDir) end
if format == "VST3" then ARDOUR.config():set_plugin_path_vst3(pluginDir) end

local function run()
  local session = create_session(sessionDir, sessionName, rate)
  if not session then fail("create_session") end
  if tempo ~= 120 then
    local map = Temporal.TempoMap.write_copy()
    map:set_tempo(Temporal.Tempo(tempo, tempo, 4), Temporal.timepos_t(0))
    Temporal.TempoMap.update(map)
  end
  local framesPerBeat = rate * 60 / Temporal.TempoMap.read():tempo_at(Temporal.timepos_t(0)):note_types_per_minute()
  print(string.format("frames per beat %.9f", framesPerBeat))

  local info = ARDOUR.LuaAPI.new_plugin_info(pluginId, ARDOUR.PluginType[format])
  if info:isnil() then fail("Ardour does not know " .. pluginId) end
  -- Ports connected here, not by Ardour's auto-connect thread (see ardour-session.lua).
  ARDOUR.config():set_input_auto_connect(ARDOUR.AutoConnectOption.ManualConnect)
  ARDOUR.config():set_output_auto_connect(ARDOUR.AutoConnectOption.ManualConnect)
  local tracks = session:new_midi_track(ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1),
                                        ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2), false, info, nil, nil, 1,
                                        "Kick", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true,
                                        false)
  if tracks:size() ~= 1 then fail("new_midi_track") end
  local track = tracks:front()
  if track:n_outputs():n_audio() ~= 4 then fail("the track does not have four outputs") end
  local proc = track:nth_plugin(0)
  if proc:isnil() then fail("the track has no plug-in") end
  print("instrument ready")
  track:panner_shell():set_bypassed(true)
  local master = session:master_out()
  for channel = 0, 1 do
    if track:output():audio(channel + 2):connect(master:input():audio(channel):name()) ~= 0 then
      fail("connecting the key pair")
    end
  end
  set(proc, kKeyKind, 1, 1)
  set(proc, kKeyLevel, 1, 0)
  for e = 9, #arg do
    local name, pattern, start = string.match(arg[e], "^([^:]+):(%d):([%d.]+)$")
    if not name then fail("bad export " .. arg[e]) end
    pattern = tonumber(pattern)
    set(proc, kPattern, pattern / 4, pattern)
    set(proc, kSwing, pattern == 4 and 0.48 or 0, pattern == 4 and 62 or 50)
    for s = 1, 16 do
      local on = (pattern == 4 and customSteps[s]) and 1 or 0
      set(proc, kStep1 + s - 1, on, on)
    end
    local from = math.floor(tonumber(start) * framesPerBeat + 1e-9)
    local exporter = session:simple_export()
    if not exporter:set_preset(floatWavPreset) then fail("the float WAV export preset was not found") end
    exporter:set_folder(exportDir)
    exporter:set_name(name)
    exporter:set_range(from, from + math.floor(beats * framesPerBeat))
    if not exporter:check_outputs() then fail("the export has no outputs") end
    if not exporter:run_export() then fail("export " .. name .. " failed") end
    -- Dropped at once: an exporter kept until the session goes is freed twice.
    exporter = nil
    collectgarbage()
    print(string.format("exported %s from frame %d", name, from))
  end
end

run()
collectgarbage()
close_session()
