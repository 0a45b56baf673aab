// Synthesis of one tine-piano tone in the stored-table format.
#pragma once

#include <vector>

namespace tinelo::tonegen {

// Tone of sample block `block` (0..4): note 45 + 12 x block at 44,100 Hz, as the
// pickup-velocity signal the voices integrate. Returns kSampleBlockLength values.
std::vector<float> synthesiseTone(int block);

// Empty when `tone` keeps every promise the voices rely on, else what is wrong.
const char* checkTone(const std::vector<float>& tone);

} // namespace tinelo::tonegen
