// The per-frame voice computation, shared by the plain per-voice pass and the passes
// that run eight or sixteen voices side by side in vector lanes. All give identical
// bits: the same single-precision operations in the same order, voices summed in index
// order.
#pragma once

#include "instrument/Voice.h"
#include "instrument/VoiceLaneState.h"

namespace tinelo {

// A voice whose level falls below this (compared in double precision) at the end of
// a render call is freed.
inline constexpr double kVoiceFreeLevel = 5e-6;

// Past the loop end the read position goes back by whole loops (normally once; more
// often at very low sample rates; a position that is no longer finite restarts the
// loop rather than index the table).
float wrapPastLoopEnd(float position);

// Renders one voice over `frames` frames, adding into both channels, then frees it or
// writes its state back.
void renderVoicePlain(Voice& voice, float leak, float* left, float* right, int stride, int frames);

} // namespace tinelo
