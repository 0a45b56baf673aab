// Target regions for the lane kernels. Each kernel is written once, over a vector type
// (Lanes128.h, Lanes256.h, Lanes512.h), and compiled once per processor target by a
// file of its own (Lanes*.cpp) that includes the vector type and the kernels between
// TINELO_LANE_TARGET_BEGIN(features) and TINELO_LANE_TARGET_END. Only the code parsed
// inside the region may use the target's instructions: the standard library and the
// engine's own headers are included before it, so that their inline functions stay
// plain code whichever file the linker takes them from. Each region instantiates the
// templates with a tag type of its own file, so no two targets share a symbol. The
// 128-bit file needs no region: its vectors are part of every processor it builds for.
#pragma once

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#define TINELO_LANE_PRAGMA(text) _Pragma(#text)

#if defined(__clang__)
#define TINELO_LANE_TARGET_BEGIN(features) \
    TINELO_LANE_PRAGMA(clang attribute push(__attribute__((target(features))), apply_to = function))
#define TINELO_LANE_TARGET_END _Pragma("clang attribute pop")
#else
#define TINELO_LANE_TARGET_BEGIN(features) \
    _Pragma("GCC push_options") TINELO_LANE_PRAGMA(GCC target(features))
#define TINELO_LANE_TARGET_END _Pragma("GCC pop_options")
#endif
