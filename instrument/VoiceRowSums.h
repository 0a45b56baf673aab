// The last step of the lane passes: each frame's voice outputs added into both channels.
#pragma once

namespace tinelo {

// rows + f * rowStride holds frame f's outputs of `count` voices (1..8), in voice order;
// adds them, in that order, into left[f * stride] and right[f * stride] for `frames`
// frames. Runs on AVX2.
void addVoiceRows(const float* rows, int rowStride, int count, float* left, float* right,
                  int stride, int frames);

} // namespace tinelo
