// The per-frame voice computation, shared by the plain per-voice pass and the passes
// that run eight or sixteen voices side by side in vector lanes. All give identical
// bits: the same single-precision operations in the same order, voices summed in index
// order.
#pragma once

#include "instrument/Voice.h"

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

// The lane passes render voices[0..count-1] (count 1..kMaxVoiceLanes, in ascending
// voice order) several side by side; each frame adds their outputs into both channels in
// that order. The two channels are distinct memory.
inline constexpr int kMaxVoiceLanes = 64;

// Eight voices per vector; true when this processor runs it (AVX2).
bool voiceLanesAvailable();
void renderVoiceLanes(Voice* const* voices, int count, float leak, float* left, float* right,
                      int stride, int frames);

// Sixteen voices per vector; true when this processor runs it (AVX-512).
bool wideVoiceLanesAvailable();
void renderWideVoiceLanes(Voice* const* voices, int count, float leak, float* left, float* right,
                          int stride, int frames);

} // namespace tinelo
