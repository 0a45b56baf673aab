// Prefetching the memory a segment is about to touch. An audio thread meets cold caches
// at every block (other work runs on its core in between): asking for every line at the
// start lets the misses overlap one another and the voice pass, instead of each stalling
// the loop that meets it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tinelo {

inline constexpr std::size_t kCacheLine = 64;

// Every cache line of bytes [from, from + bytes); `forWriting` when they will be written.
inline void prefetchRange(const void* from, std::size_t bytes, bool forWriting = false) {
    const auto start = reinterpret_cast<std::uintptr_t>(from) & ~(kCacheLine - 1);
    const auto end = reinterpret_cast<std::uintptr_t>(from) + bytes;
    for (std::uintptr_t line = start; line < end; line += kCacheLine) {
        if (forWriting)
            __builtin_prefetch(reinterpret_cast<const void*>(line), 1);
        else
            __builtin_prefetch(reinterpret_cast<const void*>(line), 0);
    }
}

} // namespace tinelo
