#include "instrument/SampleBlocks.h"

#include <algorithm>

namespace tinelo {

// Written by tinelo-tonegen into the build tree.
extern float generatedSampleBlocks[kSampleBlockCount * kSampleBlockLength];

namespace {

// Interpolation guard of block 0: the four-point read near the loop end must see the
// loop start. The other blocks already continue their loop past the end.
float* patchedSampleBlocks() {
    float* block0 = generatedSampleBlocks;
    std::copy(block0 + kLoopStart, block0 + kLoopStart + 5, block0 + kLoopEnd);
    return generatedSampleBlocks;
}

} // namespace

const float* sampleBlock(int block) {
    // A function-local static runs the patch exactly once, thread-safely.
    static float* const blocks = patchedSampleBlocks();
    return blocks + block * kSampleBlockLength;
}

} // namespace tinelo
