// What the views tell the GUI about the instrument outside the input events: the parameter
// changes since it last looked, and the catch-up when an editor is seen again after a time
// hidden.
#pragma once

namespace tinelo {

class PluginGuiInterface;
class PluginInterface;

// The GUI's updateParams, then its updateSingleParam for each index on the instrument's list
// of changed parameters, which is then cleared. For a view whose adapter flagged a change.
void forwardParameterChanges(PluginGuiInterface* gui, PluginInterface* plugin);

// A hidden editor runs no ticks. The panel's controls re-read their parameter every fourth
// tick, so when it is seen again, this many ticks bring every control up to date before the
// one paint that shows it.
inline constexpr int kCatchUpTicks = 4;

} // namespace tinelo
