-- Makes an Ardour session with one MIDI track playing Tinelo, saves it with two parameters
-- off their defaults and prints what Ardour made of the plug-in's parameters.
-- SESS=<new session folder> PTYPE=<7 for VST 3, 4 for VST 2> ardour7-lua ardour-session.lua
AudioEngine:set_backend("None (Dummy)", "", "")
AudioEngine:set_sample_rate(48000)
AudioEngine:start(false)
create_session(os.getenv("SESS"), "s", 48000)
local tracks = Session:new_midi_track(ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1),
    ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2), false, ARDOUR.PluginInfo(), nil, nil, 1,
    "Piano", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
local route = tracks:front()
local plugin = ARDOUR.LuaAPI.new_plugin(Session, "Quarve Tinelo", tonumber(os.getenv("PTYPE")), "")
route:add_processor_by_index(plugin, 0, nil, true)
local count = plugin:to_insert():plugin(0):parameter_count()
local controls = 0
for i = 0, count - 1 do
  local c = plugin:to_insert():to_automatable():automation_control(
      Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, i), false)
  if not c:isnil() then controls = controls + 1 end
end
print("parameters", count, "automation controls", controls)
ARDOUR.LuaAPI.set_processor_param(plugin, 0, 0.25)
ARDOUR.LuaAPI.set_processor_param(plugin, 5, 0.6)
Session:save_state("", false, false, false, false, false)
close_session()
