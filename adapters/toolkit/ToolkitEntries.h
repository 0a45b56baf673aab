// The in-house toolkit host's two entries: an instrument and a GUI object without any plug-in
// standard in between. The caller owns both and ends each with its release.
//
// "Toolkit" names two more things: the toolkit view that shows the editor for the VST editors
// (views/ToolkitView.h) and the widget toolkit that the editor's script is built on
// (toolkit/scripts).
#pragma once

namespace tinelo {
class PluginInterface;
class PluginGuiInterface;
} // namespace tinelo

extern "C" {
tinelo::PluginInterface* createToolkitPlugin();
// The caller opens it with open(instrument, its own window services), paints it and feeds it
// events and ticks as a view does.
tinelo::PluginGuiInterface* createToolkitPluginGui();
}
