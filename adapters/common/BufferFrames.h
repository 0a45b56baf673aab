// How long the adapters' own audio buffers are, whatever block size a host announces.
//
// A host may announce anything as its largest block: none, a negative count, two thousand
// million frames. The adapters make their buffers (stand-ins for channels the host gives no
// memory for, accumulation, render buffers) for at most kLongestBufferFrames, so an
// announcement is answered at once with a small allocation, and a block longer than the
// buffers renders in pieces of their length (the VST 2 effect) or is refused as the host's
// kit refuses a slice longer than its maximum (the Audio Unit).
#pragma once

#include <algorithm>
#include <cstdint>

namespace tinelo {

// Four times the longest blocks hosts use in practice (4,096 frames while playing, 8,192 in
// some offline renders), 64 KiB a channel.
inline constexpr std::int32_t kLongestBufferFrames = 16384;
// For a host that announces no usable block size.
inline constexpr std::int32_t kBufferFramesWithoutBlockSize = 1024;

constexpr std::int32_t bufferFramesFor(std::int64_t announcedFrames) {
    if (announcedFrames <= 0)
        return kBufferFramesWithoutBlockSize;
    return static_cast<std::int32_t>(std::min<std::int64_t>(announcedFrames, kLongestBufferFrames));
}

} // namespace tinelo
