-- The DAW trial's host side, in Ardour's own Lua session host (ardour7-lua),
-- on the JACK server that is already running. run.sh writes the settings
-- before this file: PHASE ("build" or "play"), SESSION_DIR, SESSION_NAME,
-- LOG, and for "play" PROGRAMS ({seconds, preset label} pairs) and LENGTH.
--
-- build: a session with one stereo audio track "Sine" whose input is the
-- trialsine client, monitored from its input, with the plug-in as its only
-- insert on its first program; the master bus goes to the trialrec client.
-- lanes.py then writes the automation lanes into the saved session.
-- play: the session is loaded, played from the start with its lanes in
-- Play, and the program switches are the plug-in's presets loaded as the
-- host's preset menu loads them, at their transport times.

local rate = 48000
local log = io.open(LOG, "a")
local function note(...)
  local parts = {}
  for _, v in ipairs({ ... }) do parts[#parts + 1] = tostring(v) end
  log:write(table.concat(parts, " "), "\n")
  log:flush()
end

AudioEngine:set_backend("JACK", "", "")
assert(AudioEngine:start(false) == 0, "the audio engine does not start")

local function connect_outside(track)
  track:input():disconnect_all(nil)
  track:input():audio(0):connect("trialsine:out")
  track:input():audio(1):connect("trialsine:out")
  local master = Session:master_out():output()
  master:disconnect_all(nil)
  master:audio(0):connect("trialrec:in_l")
  master:audio(1):connect("trialrec:in_r")
end

if PHASE == "build" then
  assert(create_session(SESSION_DIR, SESSION_NAME, rate), "no session")
  local tl = Session:new_audio_track(2, 2, nil, 1, "Sine", ARDOUR.PresentationInfo.max_order,
    ARDOUR.TrackMode.Normal, true)
  local track = tl:front()
  connect_outside(track)
  track:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
  local proc = ARDOUR.LuaAPI.new_plugin(Session, "Varnelle", ARDOUR.PluginType.VST3, "")
  assert(not proc:isnil(), "the plug-in does not load")
  track:add_processor_by_index(proc, 0, nil, true)
  local plugin = proc:to_insert():plugin(0)
  for i = 0, plugin:parameter_count() - 1 do note("parameter", i, plugin:parameter_label(i)) end
  plugin:load_preset(plugin:preset_by_label("Default"))
  Session:save_state("", false, false, false, false, false)
  close_session()
  note("built")
else
  assert(load_session(SESSION_DIR, SESSION_NAME), "the session does not load")
  local track
  for r in Session:get_routes():iter() do if r:name() == "Sine" then track = r end end
  connect_outside(track)
  local plugin = track:nth_plugin(0):to_insert():plugin(0)
  local presets = {}
  for _, p in ipairs(PROGRAMS) do
    presets[p[2]] = presets[p[2]] or plugin:preset_by_label(p[2])
    assert(presets[p[2]], "no preset " .. p[2])
  end
  local function now() return Session:transport_sample() / rate end
  local function wait_until(seconds)
    while now() < seconds do ARDOUR.LuaAPI.usleep(1000) end
  end
  ARDOUR.LuaAPI.usleep(500000)
  Session:request_locate(0, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
  ARDOUR.LuaAPI.usleep(300000)
  Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
  note("roll")
  for _, p in ipairs(PROGRAMS) do
    wait_until(p[1])
    plugin:load_preset(presets[p[2]])
    note("program", p[2], string.format("%.0f", Session:transport_sample()))
  end
  wait_until(LENGTH)
  note("stop", string.format("%.0f", Session:transport_sample()))
  Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
  ARDOUR.LuaAPI.usleep(300000)
  close_session()
  note("played")
end
log:close()
