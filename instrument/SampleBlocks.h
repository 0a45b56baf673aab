// The five stored tine tones the voices play, and the facts every voice relies on.
#pragma once

namespace tinelo {

// Five tones of the notes 45 + 12b, recorded at 44,100 Hz, stored back to back.
inline constexpr int kSampleBlockCount = 5;
inline constexpr int kSampleBlockLength = 13795;
inline constexpr float kSampleBlockRate = 44100.0f;

// Steady loop: 9,183 <= position < 13,194 holds exactly 10 x 2^b periods of tone b.
inline constexpr int kLoopStart = 9183;
inline constexpr int kLoopEnd = 13194;
inline constexpr int kLoopLength = kLoopEnd - kLoopStart;

// First value of tone `block` (0..4). The table is shared by every instrument in the
// process; the first call makes interpolation across block 0's loop end read its loop
// start, once for the whole process.
const float* sampleBlock(int block);

} // namespace tinelo
