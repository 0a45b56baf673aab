// The work behind the exported VST 2 entry points.
#pragma once

#include "platform/vst2/aeffect.h"

namespace tinelo {

// A new effect with its own instrument, or NULL when the host answers 0 to
// audioMasterVersion or the effect cannot be made. No exception leaves it.
AEffect* createVst2Effect(audioMasterCallback audioMaster);

} // namespace tinelo
