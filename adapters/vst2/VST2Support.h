// Pieces of the VST 2 effect that stand on their own: the unique id, pin
// labels and the transport record built from the host's time information.
#pragma once

#include <cstdint>

#include "platform/vst2/aeffectx.h"
#include "plugin/PluginInterface.h"

namespace tinelo {

// From the descriptor's "vstid", else the instrument's "vstuid" answer, else a
// hash of the instrument's name.
VstInt32 vst2UniqueId(PluginInterface* plugin);

// Fills a pin record for pin index of a bus of width channels. Short labels that
// would not fit their 8 bytes fall back to the pin's own number ("O100").
void vst2FillPinProperties(VstPinProperties* properties, bool input, VstInt32 index, VstInt32 width,
                           VstInt32 arrangementType);

// Fills the instrument's transport record from the host's time information.
// Defaults are written first; answers false (defaults in place) when the host
// gives nothing usable.
bool vst2FillTimeInfo(const VstTimeInfo* host, TimeInfo& out);

// Frames per second and frame-rate flags of a VST 2 SMPTE rate.
TimeInfoFrameRate vst2FrameRate(VstInt32 smpteFrameRate);

} // namespace tinelo
