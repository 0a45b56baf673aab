// The factory's records: who makes the module and the one instrument class,
// read from the instrument's descriptor.
#pragma once

#include "plugin/PluginInterface.h"

#include "pluginterfaces/base/ipluginbase.h"

namespace tinelo::vst3 {

Steinberg::PFactoryInfo factoryInfo();

// The 16 bytes of a UUID written as 32 hexadecimal digits (dashes skipped),
// two digits per byte in written order; false for anything else.
bool classIdFromText(const char* text, Steinberg::TUID out);

// The class record of the instrument that makeInstrument creates (asked once
// and released again); false when it cannot be made or has no valid class id.
bool describeInstrumentClass(PluginInterface* (*makeInstrument)(), Steinberg::PClassInfo2& info);

} // namespace tinelo::vst3
