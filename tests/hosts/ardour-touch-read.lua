-- In Ardour's scripting window, after a drag on Decay: stops and prints the points recorded.
local plugin = Session:route_by_name("Piano"):nth_plugin(0)
local _, list = ARDOUR.LuaAPI.plugin_automation(plugin, 0)
Editor:access_action("Transport", "ToggleRoll")
local points = 0
for _ in list:events():iter() do points = points + 1 end
print("Decay automation points", points)
