// Four floats or four int32 side by side in one 128-bit register: the lane type and the
// run type (four frames of one delay line) of the baseline kernels. Written with the
// compiler's generic vector types, so that it is SSE2 on x86-64 and the same code on
// any processor with 128-bit vectors; only the mask tests use SSE2 directly where it
// is there. Include only in a file of lane kernels (LaneTarget.h); Target is that
// file's own tag type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "instrument/LaneTarget.h"

namespace tinelo::lanes {

using Vector4f = float __attribute__((vector_size(16)));
using Vector4i = std::int32_t __attribute__((vector_size(16)));
using Vector2d = double __attribute__((vector_size(16)));
using Vector2l = std::int64_t __attribute__((vector_size(16)));

template <class Target>
struct Floats4;

template <class Target>
struct Ints4 {
    Vector4i v;

    Ints4() = default;
    Ints4(Vector4i x) : v(x) {}
    explicit Ints4(std::int32_t x) : v(Vector4i{x, x, x, x}) {}

    static Ints4 load(const std::int32_t* p) { return loadu(p); }
    static Ints4 loadu(const std::int32_t* p) {
        Vector4i x;
        std::memcpy(&x, p, sizeof x);
        return x;
    }
    void store(std::int32_t* p) const { std::memcpy(p, &v, sizeof v); }
    // The lanes widened to 64 bits, at to[0..3]; every lane is 0 or more (write offsets).
    void storeWide(std::int64_t* to) const {
        const Vector4i zero{};
        const Vector2l low = Vector2l(__builtin_shufflevector(v, zero, 0, 4, 1, 5));
        const Vector2l high = Vector2l(__builtin_shufflevector(v, zero, 2, 6, 3, 7));
        std::memcpy(to, &low, sizeof low);
        std::memcpy(to + 2, &high, sizeof high);
    }

    void storeu(std::int32_t* p) const { std::memcpy(p, &v, sizeof v); }
    Ints4 operator+(Ints4 b) const { return v + b.v; }
    Ints4 operator-(Ints4 b) const { return v - b.v; }
    Ints4 operator&(Ints4 b) const { return v & b.v; }
    Ints4 operator|(Ints4 b) const { return v | b.v; }
    // Lanes at or past limit less limit (a position moved on within its ring).
    Ints4 wrapped(Ints4 limit) const { return v - ((v >= limit.v) & limit.v); }
};

template <class Target>
Floats4<Target> toFloats(Ints4<Target> a) {
    return __builtin_convertvector(a.v, Vector4f);
}

// All ones in the lanes where a is greater than b.
template <class Target>
Ints4<Target> greaterLanes(Ints4<Target> a, Ints4<Target> b) {
    return Vector4i(a.v > b.v);
}

// Whether any lane is not 0.
template <class Target>
bool anyLane(Ints4<Target> a) {
#if defined(__SSE2__)
    return _mm_movemask_epi8(__m128i(a.v)) != 0;
#else
    return (a.v[0] | a.v[1] | a.v[2] | a.v[3]) != 0;
#endif
}

// Bit i set where lane i of a is greater than lane i of b.
template <class Target>
std::uint32_t greaterBits(Ints4<Target> a, Ints4<Target> b) {
    const Vector4i m = a.v > b.v;
#if defined(__SSE2__)
    return std::uint32_t(_mm_movemask_ps(__m128(m)));
#else
    return std::uint32_t((m[0] & 1) | (m[1] & 2) | (m[2] & 4) | (m[3] & 8));
#endif
}

template <class Target>
struct Floats4 {
    static constexpr int kWidth = 4;
    using Ints = Ints4<Target>;
    using Run = Floats4; // a run of four frames is one vector

    struct Mask {
        Vector4i bits;
        bool any() const {
#if defined(__SSE2__)
            return _mm_movemask_ps(__m128(bits)) != 0;
#else
            return (bits[0] | bits[1] | bits[2] | bits[3]) != 0;
#endif
        }
        bool all() const {
#if defined(__SSE2__)
            return _mm_movemask_ps(__m128(bits)) == 0xF;
#else
            return (bits[0] & bits[1] & bits[2] & bits[3]) != 0;
#endif
        }
        Mask operator|(Mask b) const {
            return {bits | b.bits};
        }
    };

    Vector4f v;

    Floats4() = default;
    Floats4(Vector4f x) : v(x) {}
    explicit Floats4(float x) : v(Vector4f{x, x, x, x}) {}

    static Floats4 load(const float* p) {
        return loadu(p);
    }
    static Floats4 loadu(const float* p) {
        Vector4f x;
        std::memcpy(&x, p, sizeof x);
        return x;
    }
    void store(float* p) const {
        std::memcpy(p, &v, sizeof v);
    }
    void storeu(float* p) const {
        std::memcpy(p, &v, sizeof v);
    }

    Floats4 operator+(Floats4 b) const {
        return v + b.v;
    }
    Floats4 operator-(Floats4 b) const {
        return v - b.v;
    }
    Floats4 operator*(Floats4 b) const {
        return v * b.v;
    }
    Floats4 operator/(Floats4 b) const {
        return v / b.v;
    }
    Mask operator<(Floats4 b) const {
        return {v < b.v};
    }
    Mask operator>(Floats4 b) const {
        return {v > b.v};
    }

    // ---- Table reads of the voice pass (see Lanes256.h): one lane per vector
    static Floats4 loadQuads(const float* table, const std::int32_t* at) {
        return loadu(table + at[0]);
    }
    static void transposeQuads(Floats4 (&r)[4]) {
        transpose(r);
    }
    // [T(j0) T(j0 + 1) T(j1) T(j1 + 1)]: two 8-byte loads.
    static Floats4 loadPairs(const float* curve, const std::int32_t* j) {
        double first, second;
        std::memcpy(&first, curve + j[0], sizeof first);
        std::memcpy(&second, curve + j[1], sizeof second);
        return Vector4f(Vector2d{first, second});
    }

    // ---- Runs of four frames
    static Floats4 strided(const float* p, int stride) {
        if (stride == 1)
            return loadu(p);
        return Vector4f{p[0], p[stride], p[2 * stride], p[3 * stride]};
    }
    // Lane i takes lane (i - M) mod 4.
    template <int M>
    Floats4 rotateUp() const {
        return __builtin_shufflevector(v, v, (0 - M) & 3, (1 - M) & 3, (2 - M) & 3, (3 - M) & 3);
    }
    // Lanes below M from low, the others from high.
    template <int M>
    static Floats4 takeUpper(Floats4 low, Floats4 high) {
        const Vector4i upper = Vector4i{0, 1, 2, 3} >= M;
        return Vector4f((Vector4i(high.v) & upper) | (Vector4i(low.v) & ~upper));
    }
    static void transpose(Floats4 (&r)[4]) {
        const Vector4f t0 = __builtin_shufflevector(r[0].v, r[1].v, 0, 4, 1, 5);
        const Vector4f t1 = __builtin_shufflevector(r[0].v, r[1].v, 2, 6, 3, 7);
        const Vector4f t2 = __builtin_shufflevector(r[2].v, r[3].v, 0, 4, 1, 5);
        const Vector4f t3 = __builtin_shufflevector(r[2].v, r[3].v, 2, 6, 3, 7);
        r[0] = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
        r[1] = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
        r[2] = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
        r[3] = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
    }

    // ---- Lines side by side (the comb bank): one run per vector
    static constexpr int kRuns = 1;
    static Floats4 repeatRun(Run r) {
        return r;
    }
    static Floats4 loadRuns(const float* base, const std::int32_t* at) {
        return loadu(base + at[0]);
    }
    Run run(int) const {
        return *this;
    }
    static void transposeRuns(Floats4 (&r)[4]) {
        transpose(r);
    }
};

// The x86 min and max: b wherever either lane is NaN.
template <class Target>
Floats4<Target> min(Floats4<Target> a, Floats4<Target> b) {
    return a.v < b.v ? a.v : b.v;
}

template <class Target>
Floats4<Target> max(Floats4<Target> a, Floats4<Target> b) {
    return a.v > b.v ? a.v : b.v;
}

// !(a < b): also where either is NaN.
template <class Target>
typename Floats4<Target>::Mask notLess(Floats4<Target> a, Floats4<Target> b) {
    return {~(a.v < b.v)};
}

// Truncation toward zero. Every caller keeps its values well inside the int32 range.
template <class Target>
Ints4<Target> truncate(Floats4<Target> a) {
    return __builtin_convertvector(a.v, Vector4i);
}

// The even and the odd floats of a, then b.
template <class Target>
Floats4<Target> evens(Floats4<Target> a, Floats4<Target> b) {
    return __builtin_shufflevector(a.v, b.v, 0, 2, 4, 6);
}

template <class Target>
Floats4<Target> odds(Floats4<Target> a, Floats4<Target> b) {
    return __builtin_shufflevector(a.v, b.v, 1, 3, 5, 7);
}

} // namespace tinelo::lanes
