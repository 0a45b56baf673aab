// Denormal flushing for the duration of a processed block.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>

namespace tinelo {
#endif

// Switches on flush-to-zero and denormals-are-zero while it lives and puts the
// caller's control word back afterwards, so the host's own arithmetic is untouched.
class DenormalFlushScope {
public:
#if defined(__x86_64__) || defined(__i386__)
    static constexpr unsigned kFlushBits = 0x8040; // MXCSR FTZ (0x8000) | DAZ (0x0040)

    explicit DenormalFlushScope(bool enable) : saved(_mm_getcsr()), active(enable) {
        if (active)
            _mm_setcsr(saved | kFlushBits);
    }
    ~DenormalFlushScope() {
        if (active)
            _mm_setcsr(saved);
    }

private:
    unsigned saved;
    bool active;
#else
    explicit DenormalFlushScope(bool) {}
#endif

public:
    DenormalFlushScope(const DenormalFlushScope&) = delete;
    DenormalFlushScope& operator=(const DenormalFlushScope&) = delete;
};

} // namespace tinelo
