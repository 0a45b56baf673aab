// The two channels of one frame side by side in a vector of two floats: the master chain
// steps both with one operation each, the same operations a channel alone would take.
#pragma once

#include <bit>
#include <cstdint>

namespace tinelo {

using FloatPair = float __attribute__((vector_size(8)));

// Both floats identical bit for bit (so +0 and -0 differ, and a NaN equals itself).
inline bool sameBits(FloatPair a, FloatPair b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

} // namespace tinelo
