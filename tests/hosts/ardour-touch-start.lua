-- In Ardour's scripting window: clears Decay's automation, puts it in Touch mode and rolls.
local plugin = Session:route_by_name("Piano"):nth_plugin(0)
local _, list = ARDOUR.LuaAPI.plugin_automation(plugin, 0)
list:clear_list()
plugin:to_insert():to_automatable():automation_control(
    Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, 0), false)
    :set_automation_state(ARDOUR.AutoState.Touch)
Session:request_locate(0, false, ARDOUR.LocateTransportDisposition.MustStop,
    ARDOUR.TransportRequestSource.TRS_UI)
Editor:access_action("Transport", "ToggleRoll")
