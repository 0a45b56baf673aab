// Recovery from a value that is not finite in the recursions of the master chain and the
// reverb. No parameter value can put one there (the registry keeps them in 0..1), but
// once one is in, a recursion keeps it for good: every later block would be NaN. So after
// each block the stages' few recursion states are checked (a handful of floats, nothing
// in the per-sample loops) and a stage holding such a value starts again from silence.
#include <bit>
#include <cmath>
#include <cstdint>

#include "instrument/MasterChain.h"
#include "instrument/PianoEngine.h"
#include "instrument/Reverb.h"

namespace tinelo {

namespace {

constexpr std::uint32_t kExponent = 0x7F800000u;

bool finite(std::initializer_list<FloatPair> values) {
    for (FloatPair v : values)
        if (!std::isfinite(v[0]) || !std::isfinite(v[1]))
            return false;
    return true;
}

} // namespace

// The room's rings are fed by the filter and read out through the DC blocker, whose
// recursions keep any NaN or infinity that passes: checking those two covers the room.
bool MasterChain::clearIfNonFinite() {
    if (finite({filter_.x1, filter_.x2, filter_.y1, filter_.y2, dcBlocker_.previousInput,
                dcBlocker_.previousOutput}))
        return false;
    clearFilters();
    clearRoom();
    return true;
}

// Every comb line passes through its damping state, and every diffuser's output through
// the cross pair's low-pass states: a value that is not finite anywhere in the reverb
// reaches one of these within a ring's length and stays there.
bool Reverb::clearIfNonFinite() {
    // Every state is looked at, its exponent bits (all ones: not finite) in integers, so
    // that the check runs in vectors after every block.
    std::uint32_t nonFinite = 0;
    for (const auto& channel : dampingState_)
        for (float z : channel)
            nonFinite |= (std::bit_cast<std::uint32_t>(z) & kExponent) == kExponent;
    if (!nonFinite && std::isfinite(crossStateA_) && std::isfinite(crossStateB_))
        return false;
    clear();
    return true;
}

void PianoEngine::clearNonFiniteState() {
    master_.clearIfNonFinite();
    reverb_.clearIfNonFinite();
}

} // namespace tinelo
