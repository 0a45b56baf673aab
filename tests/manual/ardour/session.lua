-- ardour7-lua session.lua DIR: a session "editor-cost" in DIR with one MIDI track, "Tinelo",
-- holding the Tinelo VST 3 instrument, on the dummy audio backend.
local dir = assert(arg and arg[1], "usage: ardour7-lua session.lua DIR")
ARDOUR.config():set_hide_dummy_backend(false)
AudioEngine:set_backend("None (Dummy)", "", "")
local s = assert(create_session(dir, "editor-cost", 48000), "no session")
local midi = ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1)
local stereo = ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2)
local tinelo = ARDOUR.LuaAPI.new_plugin_info("Quarve Tinelo", ARDOUR.PluginType.VST3)
assert(not tinelo:isnil(), "Ardour does not know the plug-in: run its VST 3 scanner first")
local tracks = s:new_midi_track(midi, stereo, true, tinelo, nil, nil, 1, "Tinelo",
  ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
assert(tracks:size() == 1, "no track")
s:save_state("", false, false, false, false, false)
close_session()
