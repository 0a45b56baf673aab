// Block sizes a host may announce, sane or not, with the buffer length an adapter answers each
// with (adapters/common/BufferFrames.h): the cases every adapter's test of them runs.
#pragma once

#include <climits>
#include <cstdint>

#include "adapters/common/BufferFrames.h"

namespace tinelo::test {

struct AnnouncedBlockSize {
    std::int32_t announced;
    std::int32_t buffers; // the frames the adapter's own buffers hold
};

inline constexpr AnnouncedBlockSize kAnnouncedBlockSizes[] = {
    // First a size any build can make: a build without the limit stops here.
    {4 * kLongestBufferFrames, kLongestBufferFrames},
    {268'435'456, kLongestBufferFrames},
    {INT_MAX, kLongestBufferFrames},
    {0, kBufferFramesWithoutBlockSize},
    {-1, kBufferFramesWithoutBlockSize},
    {INT_MIN, kBufferFramesWithoutBlockSize},
    {700, 700},
};

} // namespace tinelo::test
