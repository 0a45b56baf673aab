// The voices' per-frame state and constants, one array per field indexed by voice, so
// that a group of voices loads as vectors. It is the engine's own record of these fields
// between render calls: the lane passes read and write it in place, and only starting,
// releasing or freeing a voice touches it from outside.
#pragma once

#include <cstdint>

namespace tinelo {

// The most voices a lane pass renders in one call.
inline constexpr int kMaxVoiceLanes = 64;

// No wider alignment than operator new gives by default: the engine lives inside the
// instrument, which is allocated with the ordinary operator new.
struct VoiceLaneState {
    alignas(16) float level[kMaxVoiceLanes] = {};
    alignas(16) float position[kMaxVoiceLanes] = {};
    alignas(16) float increment[kMaxVoiceLanes] = {};
    alignas(16) float integrator[kMaxVoiceLanes] = {};
    alignas(16) float decay[kMaxVoiceLanes] = {};
    alignas(16) float volume[kMaxVoiceLanes] = {};
    alignas(16) std::int32_t base[kMaxVoiceLanes] = {}; // each voice's tone, as a table index
};

} // namespace tinelo
