-- Loads the session of ardour-session.lua (SESS=<its folder> ardour7-lua ardour-load.lua); run it
-- under gdb to count what the host hears while the plug-in's state loads.
AudioEngine:set_backend("None (Dummy)", "", "")
AudioEngine:set_sample_rate(48000)
AudioEngine:start(false)
load_session(os.getenv("SESS"), "s")
local plugin = Session:route_by_name("Piano"):nth_plugin(0)
print("Decay", ARDOUR.LuaAPI.get_processor_param(plugin, 0, true),
      "Volume", ARDOUR.LuaAPI.get_processor_param(plugin, 5, true))
close_session()
