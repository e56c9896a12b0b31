-- Drives a headless Ardour session with TUNDRIX on a MIDI track.
--   create VSTDIR SESSIONDIR NAME EXPORTDIR [FORMAT ID]: new 48 kHz session;
--     with four outputs, the panner bypassed and outputs 3 and 4 off the
--     master bus, exports "flexible-ghosted" and, Ghost off, "flexible"; then
--     with strict I/O "ghosted", Ghost off "default", Level at its top "loud";
--     for VST 3 then chooses the factory sound "Deep Boom" from the host's
--     presets by name and exports "preset"; saves.
--   reopen VSTDIR SESSIONDIR NAME EXPORTDIR [FORMAT ID]: loads the saved
--     session, checks the restored parameters (and chosen sound) and exports
--     "reopened".
-- FORMAT is LXVST (the default, ID the plug-in's name), LV2 (ID its URI) or
-- VST3 (ID the class name).
-- Prints "param NAME VALUE" lines; exits non-zero on the first failure.
local phase, vstDir, sessionDir, sessionName, exportDir = arg[1], arg[2], arg[3], arg[4], arg[5]
local format, pluginId = arg[6] or "LXVST", arg[7] or "TUNDRIX"

-- The id of tests/host/ardour-export/float-wav.preset.
local floatWavPreset = "8d7e2f3a-4b1c-4e5d-9f60-7a8b9c0d1e2f"
local rate = 48000
local trackName = "Kick"
local kLevel, kKick, kGhost, kClock, kPattern = 0, 1, 2, 3, 4
-- The VST 3 sound chosen by name and what it sets: Level -1 dB, the model
-- 808 Deep (choice 1), Ghost off.
local soundName, soundLevel, soundKick = "Deep Boom", -1, 1
-- VST parameters are normalised, LV2 ports and Ardour's VST 3 controls
-- plain: Level's top is 1 or 6 dB.
local levelTop = format == "LXVST" and 1 or 6

local function fail(message)
  print("FAIL: " .. message)
  os.exit(1)
end

local function param(proc, index, label)
  local value = ARDOUR.LuaAPI.get_processor_param(proc, index, true)
  print(string.format("param %s %.6f", label, value))
  return value
end

-- Ardour's VST 3 controls carry the value in single precision through a plain
-- conversion: within 1e-5 dB of the sound's.
local function expectParam(proc, index, label, expected, tolerance)
  local value = param(proc, index, label)
  if math.abs(value - expected) > (tolerance or 1e-6) then
    fail(string.format("%s is %.6f, expected %.6f", label, value, expected))
  end
end

local function export(session, name, seconds)
  local e = session:simple_export()
  if not e:set_preset(floatWavPreset) then fail("the float WAV export preset was not found") end
  e:set_folder(exportDir)
  e:set_name(name)
  e:set_range(0, seconds * rate)
  if not e:check_outputs() then fail("the export has no outputs") end
  if not e:run_export() then fail("export " .. name .. " failed") end
  print("exported " .. name)
end

local function instrumentOf(session)
  local route = session:route_by_name(trackName)
  if route:isnil() then fail("no track " .. trackName) end
  local proc = route:nth_plugin(0)
  if proc:isnil() or proc:to_insert():isnil() then fail("the track has no plug-in") end
  if proc:display_name() ~= "TUNDRIX" then fail("the track's plug-in is " .. proc:display_name()) end
  print("instrument ready")
  return proc
end

-- The folder is on Ardour's search path by the user's own set-up (LXVST_PATH),
-- and so is the folder of Debian's own VST packages; LV2 bundles are found
-- where LV2 hosts look.
local searchPath = ARDOUR.config():get_plugin_path_lxvst()
for _, dir in ipairs({vstDir, "/usr/lib/lxvst"}) do
  if format == "LXVST" and not string.find(":" .. searchPath .. ":", ":" .. dir .. ":", 1, true) then
    fail(dir .. " is not on Ardour's search path " .. searchPath)
  end
end
local backend = AudioEngine:set_backend("None (Dummy)", "", "")
if not backend then fail("no Dummy backend") end
backend:set_device_name("Silence")

-- Each phase runs in a function, so that once it returns nothing refers to
-- the session's tracks, processors or exporters: what Lua still holds when
-- the session closes is destroyed after it, and reads the freed session.
local function create()
  local session = create_session(sessionDir, sessionName, rate)
  if not session then fail("create_session") end
  if session:nominal_sample_rate() ~= rate then fail("session rate " .. session:nominal_sample_rate()) end

  local info = ARDOUR.LuaAPI.new_plugin_info(pluginId, ARDOUR.PluginType[format])
  if info:isnil() then fail("Ardour does not know " .. pluginId) end
  -- The maker Ardour lists the plug-in under.
  print("maker " .. info.creator)
  if format == "LV2" and info.creator ~= "Vazuved" then fail("Ardour lists the maker as " .. info.creator) end
  -- The track's ports are connected here, not by Ardour's auto-connect
  -- thread: Ardour 7.3 changes the port connections there while this thread
  -- reads them to update the latencies (set_strict_io below), and now and
  -- then crashes on the half-changed set.
  ARDOUR.config():set_input_auto_connect(ARDOUR.AutoConnectOption.ManualConnect)
  ARDOUR.config():set_output_auto_connect(ARDOUR.AutoConnectOption.ManualConnect)
  -- The track is made without strict I/O and switched to it afterwards. Made
  -- with it, inserting the instrument now and then fails to register the
  -- track's "audio_out 1" ("Port already exists") and Ardour 7.3 aborts.
  -- Strict I/O keeps the track at two outputs: the side-chain pair stays off
  -- the master bus.
  local tracks = session:new_midi_track(ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1),
                                        ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2), false, info, nil, nil, 1,
                                        trackName, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true,
                                        false)
  if tracks:size() ~= 1 then fail("new_midi_track") end
  -- Without strict I/O the track takes all four outputs, the key pair too.
  local track = tracks:front()
  if track:n_outputs():n_audio() ~= 4 then fail("the track without strict I/O does not have four outputs") end
  local master = session:master_out()
  local function connectMainPair()
    for channel = 0, 1 do
      local input = master:input():audio(channel):name()
      if track:output():audio(channel):connect(input) ~= 0 then fail("connecting the track to " .. input) end
    end
  end
  local proc = instrumentOf(session)
  expectParam(proc, kGhost, "ghost", 1)
  expectParam(proc, kClock, "clock", 1)
  expectParam(proc, kPattern, "pattern", 0)
  local defaultLevel = param(proc, kLevel, "level")

  -- Ready for side-chaining as the guide sets it up: the main pair to the
  -- master bus, outputs 3 and 4 nowhere (where Ardour's own auto-connect,
  -- off here, would have put them on the master bus too), and the panner,
  -- which would spread all four outputs over the track's four, bypassed.
  track:panner_shell():set_bypassed(true)
  connectMainPair()
  for n = 2, 3 do
    if track:output():audio(n):connected() then fail("output " .. (n + 1) .. " is connected") end
  end
  export(session, "flexible-ghosted", 2)
  if not ARDOUR.LuaAPI.set_processor_param(proc, kGhost, 0) then fail("setting ghost") end
  export(session, "flexible", 4)
  if not ARDOUR.LuaAPI.set_processor_param(proc, kGhost, 1) then fail("setting ghost") end
  track:panner_shell():set_bypassed(false)
  for channel = 0, 1 do track:output():audio(channel):disconnect_all() end

  if not track:set_strict_io(true) then fail("set_strict_io") end
  if track:n_outputs():n_audio() ~= 2 then fail("the track does not have two outputs") end
  -- The main pair to the master bus, which the exports record.
  connectMainPair()

  export(session, "ghosted", 2)
  if not ARDOUR.LuaAPI.set_processor_param(proc, kGhost, 0) then fail("setting ghost") end
  expectParam(proc, kGhost, "ghost", 0)
  export(session, "default", 4)
  if not ARDOUR.LuaAPI.set_processor_param(proc, kLevel, levelTop) then fail("setting level") end
  expectParam(proc, kLevel, "level", levelTop)
  export(session, "loud", 4)

  if format == "VST3" then
    -- The 14 factory sounds are the host's presets, in the order of the list.
    local plugin = proc:to_insert():plugin(0)
    local uid = "VST3-P:" .. plugin:unique_id() .. ":"
    for k = 0, 14 do
      local found = plugin:preset_by_uri(uid .. string.format("%04d", k))
      if (k < 14) ~= (found ~= nil) then fail("factory sound " .. k .. (found and " is one too many" or " is missing")) end
    end
    print("maker 14 factory sounds")
    local sound = plugin:preset_by_label(soundName)
    if not sound then fail("no preset " .. soundName) end
    if not plugin:load_preset(sound) then fail("loading " .. soundName) end
    -- The processor reports the sound's values from the next block on.
    for _ = 1, 50 do
      if math.abs(ARDOUR.LuaAPI.get_processor_param(proc, kLevel, true) - soundLevel) < 1e-3 then break end
      os.execute("sleep 0.05")
    end
    expectParam(proc, kLevel, "level", soundLevel, 1e-5)
    expectParam(proc, kKick, "kick", soundKick)
    expectParam(proc, kGhost, "ghost", 0)
    export(session, "preset", 4)
  end

  if session:save_state("") ~= 0 then fail("save_state") end
  return defaultLevel
end

local function reopen()
  local session = load_session(sessionDir, sessionName)
  if not session then fail("load_session") end
  local proc = instrumentOf(session)
  expectParam(proc, kGhost, "ghost", 0)
  if format == "VST3" then
    expectParam(proc, kLevel, "level", soundLevel, 1e-5)
    expectParam(proc, kKick, "kick", soundKick)
    local chosen = proc:to_insert():plugin(0):last_preset()
    if chosen.label ~= soundName then fail("the chosen sound reads " .. tostring(chosen.label)) end
  else
    expectParam(proc, kLevel, "level", levelTop)
  end
  expectParam(proc, kClock, "clock", 1)
  expectParam(proc, kPattern, "pattern", 0)
  export(session, "reopened", 4)
end

if phase == "create" then
  local defaultLevel = create()
  collectgarbage()
  close_session()
  -- The reopened session must not merely keep a fresh instance's defaults.
  if math.abs(defaultLevel - levelTop) < 1e-3 then fail("level already at its top by default") end
elseif phase == "reopen" then
  reopen()
  collectgarbage()
  close_session()
else
  fail("unknown phase " .. tostring(phase))
end
