// The voice pass with one voice per vector lane, written once over a lane type F
// (Floats4, Floats8 or Floats16) and compiled per target (LaneKernels.h). Include only
// inside a lane target region (LaneTarget.h).
//
// Every lane performs the plain pass's operations in the same order (no fused
// multiply-add: contraction is off), so the result is bit-identical to it.
//
// A frame's work is one long chain of dependent steps (read position, sample loads,
// interpolation, integrator, curve index, curve loads, output), but from one frame to
// the next only the position, the level and the integrator carry over. The pass
// therefore runs a few dozen frames in phases, each over every frame of the run:
//   1. positions and levels: each lane's table index, fraction and level per frame;
//   2. tone reads and interpolation, times the level;
//   3. the integrators, and each value's curve index and fraction;
//   4. curve reads, times the volume;
//   5. the sums into the output, voices in index order.
// Within phases 2 and 4 the frames are independent, so the processor overlaps many of
// them. Their table indices are read back as scalars from the arrays the phase before
// wrote: by then the stores have left the store queue, whereas reading lanes back from
// a vector just stored stalls, and extracting them costs more operations.
#pragma once

#include "instrument/LaneKernels.h"

namespace tinelo::lanes {

// Frames per run: the intermediate values of a run stay in the first-level cache.
inline constexpr int kVoiceRun = 32;

// One group of voices' per-frame state and constants, one voice per lane.
template <class F>
struct VoiceGroup {
    F level, position, integrator, increment, decay, volume;
    typename F::Ints base; // each voice's tone, as an index into the table
};

// True when no lane can reach the loop end within a run, so that the run needs no
// check per frame. Below 2^14 each step's rounding adds at most 2^-11 to the exact
// sum, far less over a run than the margin of one sample. An infinite or NaN sum fails
// the comparison and keeps the checks.
template <class F>
bool farFromLoopEnd(const VoiceGroup<F>& v) {
    static_assert(kLoopEnd < 16384);
    const F reach = v.position + v.increment * F(float(kVoiceRun)) + F(1.0f);
    return (reach < F(float(kLoopEnd))).all();
}

// Phase 1: per frame each lane's table index, interpolation fraction and level; advances
// position and level. Without `mayWrap` the caller has made sure that no lane reaches
// the loop end within these frames.
template <class F, bool mayWrap>
void stepPositions(VoiceGroup<F>& v, std::int32_t* index, F* fraction, float* level, int frames) {
    constexpr int W = F::kWidth;
    const F tiny(1e-31f), loopEnd{float(kLoopEnd)};
    F position = v.position, gain = v.level;
    for (int f = 0; f < frames; ++f) {
        const typename F::Ints i = truncate(position);
        fraction[f] = position + tiny - toFloats(i);
        (i + v.base).store(index + f * W);
        gain.store(level + f * W);
        gain = gain * v.decay;
        position = position + v.increment;
        if constexpr (mayWrap) {
            if (notLess(position, loopEnd).any()) [[unlikely]] {
                alignas(64) float wrapped[W];
                position.store(wrapped);
                for (float& p : wrapped)
                    if (!(p < float(kLoopEnd)))
                        p = wrapPastLoopEnd(p);
                position = F::load(wrapped);
            }
        }
    }
    v.position = position;
    v.level = gain;
}

// Phase 2: the four-point Lagrange read between each lane's first two samples, times
// the level; x holds the levels on entry and the products on return.
template <class F>
void readTone(const float* table, const std::int32_t* index, const F* fraction, float* x,
              int frames) {
    constexpr int W = F::kWidth;
    const F tiny(1e-31f), one(1.0f), two(2.0f), three(3.0f), six(6.0f);
    for (int f = 0; f < frames; ++f) {
        const F t = fraction[f];
        const std::int32_t* at = index + f * W;
        // Each lane's four samples are adjacent: one 16-byte load per lane, transposed.
        F s[4] = {F::loadQuads(table, at), F::loadQuads(table, at + 1), F::loadQuads(table, at + 2),
                  F::loadQuads(table, at + 3)};
        F::transposeQuads(s);
        const F tMinus1 = t - one;
        const F tMinus2 = t - two;
        const F a = (one - t) * s[2];
        const F b = tMinus2 * s[1];
        const F d = three * t * (a + b);
        const F e = tMinus1 * tMinus2 * s[0];
        const F g = (t - three) * (d - e);
        const F h = t * tMinus1 * tMinus2 * s[3];
        const F u = (g + h) / six + tiny;
        (u * F::load(x + f * W)).store(x + f * W);
    }
}

// Phase 3: the leaky integrators of G groups over `frames` frames of x (group g's frames
// kVoiceRun x W floats apart); x becomes the curve fraction and index the curve index of
// each integrator value. The integrator is the one tight recursion of the pass; the
// groups' recursions are independent and stay in registers, so stepping them together
// overlaps them.
//
// Lanes outside -1..1 (or NaN: max returns its second operand) are clamped to an end,
// whose index reads that end value exactly: at y = -1, T[0] + (T[1] - T[0]) * 0; at
// y = 1, T[1024] + (T[1025] - T[1024]) * 0, the guard entry repeating T[1024]. Inside
// -1..1 the clamp changes nothing, so every lane matches the plain formula.
template <class F, int G>
void integrate(VoiceGroup<F>* v, F leak, float* x, std::int32_t* index, int frames) {
    constexpr int W = F::kWidth;
    const F tiny(1e-31f), one(1.0f), minusOne(-1.0f), scale(512.0f);
    F state[G];
    for (int group = 0; group < G; ++group)
        state[group] = v[group].integrator;
    for (int f = 0; f < frames; ++f)
        for (int group = 0; group < G; ++group) {
            const int at = (group * kVoiceRun + f) * W;
            state[group] = leak * state[group] + tiny + F::load(x + at);
            const F y = min(max(state[group], minusOne), one);
            const F p = scale * y + scale;
            const typename F::Ints j = truncate(p);
            j.store(index + at);
            (p - toFloats(j)).store(x + at);
        }
    for (int group = 0; group < G; ++group)
        v[group].integrator = state[group];
}

// integrate<F, N> for N = count, 1 <= count <= kMost.
template <class F, int kMost, int N = 1>
void integrateCount(int count, VoiceGroup<F>* v, F leak, float* x, std::int32_t* index,
                    int frames) {
    if constexpr (N < kMost) {
        if (count != N)
            return integrateCount<F, kMost, N + 1>(count, v, leak, x, index, frames);
    }
    integrate<F, N>(v, leak, x, index, frames);
}

// Up to eight groups' recursions side by side: more would not stay in registers. Never more
// than v holds: a count past its end is not even compiled.
template <class F, int kMaxGroups>
void integrateGroups(VoiceGroup<F> (&v)[kMaxGroups], int groups, F leak, float* x,
                     std::int32_t* index, int frames) {
    constexpr int kTogether = kMaxGroups < 8 ? kMaxGroups : 8;
    constexpr int kGroupFloats = kVoiceRun * F::kWidth;
    for (int first = 0; first < groups; first += kTogether) {
        const int count = groups - first < kTogether ? groups - first : kTogether;
        integrateCount<F, kTogether>(count, v + first, leak, x + first * kGroupFloats,
                                     index + first * kGroupFloats, frames);
    }
}

// Phase 4: the curve between T[j] and T[j + 1], times the volume; x holds the fractions
// on entry and the voice outputs on return.
template <class F>
void shape(const VoiceGroup<F>& lanes, const std::int32_t* index, float* x, int frames) {
    constexpr int W = F::kWidth;
    const float* curve = kTransferCurve.data();
    for (int f = 0; f < frames; ++f) {
        const std::int32_t* j = index + f * W;
        // Each pair of lanes' two curve points; then the first and the second points.
        const F w0 = F::loadPairs(curve, j), w1 = F::loadPairs(curve, j + 2);
        const F c0 = evens(w0, w1), c1 = odds(w0, w1);
        const F z = c0 + (c1 - c0) * F::load(x + f * W);
        (z * lanes.volume).store(x + f * W);
    }
}

// Phase 5: rows + f * rowStride holds frame f's outputs of `count` voices (at most one
// run's width), in voice order; adds them, in that order, into left[f * stride] and
// right[f * stride] for `frames` frames.
template <class R>
void addVoiceRows(const float* rows, int rowStride, int count, float* left, float* right,
                  int stride, int frames) {
    constexpr int kR = R::kWidth;
    int f = 0;
    if (stride == 1) {
        // A run of frames at a time: transposed, each voice's outputs are one vector, and
        // the voices are added into the run's frames at once, still in voice order.
        for (; f + kR <= frames; f += kR) {
            R block[kR];
            for (int r = 0; r < kR; ++r)
                block[r] = R::loadu(rows + (f + r) * rowStride);
            R::transpose(block);
            R sumL = R::loadu(left + f);
            R sumR = R::loadu(right + f);
            for (int lane = 0; lane < count; ++lane) {
                sumL = sumL + block[lane];
                sumR = sumR + block[lane];
            }
            sumL.storeu(left + f);
            sumR.storeu(right + f);
        }
    }
    for (; f < frames; ++f) {
        const float* out = rows + f * rowStride;
        float& l = left[f * stride];
        float& r = right[f * stride];
        float sumL = l, sumR = r;
        for (int lane = 0; lane < count; ++lane) {
            sumL += out[lane];
            sumR += out[lane];
        }
        l = sumL;
        r = sumR;
    }
}

// Voices sounding[0..n-1] (ascending, n <= W) into lanes 0..n-1; lanes without a voice
// stay silent. A full group of consecutive voices, the usual case, loads straight from
// the arrays.
template <class F>
void loadGroup(VoiceGroup<F>& lanes, const VoiceLaneState& s, const std::int32_t* sounding, int n) {
    constexpr int W = F::kWidth;
    if (n == W && sounding[W - 1] - sounding[0] == W - 1) {
        const int at = sounding[0];
        lanes.level = F::loadu(s.level + at);
        lanes.position = F::loadu(s.position + at);
        lanes.integrator = F::loadu(s.integrator + at);
        lanes.increment = F::loadu(s.increment + at);
        lanes.decay = F::loadu(s.decay + at);
        lanes.volume = F::loadu(s.volume + at);
        lanes.base = F::Ints::loadu(s.base + at);
        return;
    }
    alignas(64) float level[W] = {}, position[W] = {}, integrator[W] = {}, increment[W] = {},
                      decay[W] = {}, volume[W] = {};
    alignas(64) std::int32_t base[W] = {};
    for (int lane = 0; lane < n; ++lane) {
        const int i = sounding[lane];
        level[lane] = s.level[i];
        position[lane] = s.position[i];
        integrator[lane] = s.integrator[i];
        increment[lane] = s.increment[i];
        decay[lane] = s.decay[i];
        volume[lane] = s.volume[i];
        base[lane] = s.base[i];
    }
    lanes.level = F::load(level);
    lanes.position = F::load(position);
    lanes.integrator = F::load(integrator);
    lanes.increment = F::load(increment);
    lanes.decay = F::load(decay);
    lanes.volume = F::load(volume);
    lanes.base = F::Ints::load(base);
}

// The fields a render call changes back into the voices loadGroup took.
template <class F>
void storeGroup(const VoiceGroup<F>& lanes, VoiceLaneState& s, const std::int32_t* sounding,
                int n) {
    constexpr int W = F::kWidth;
    if (n == W && sounding[W - 1] - sounding[0] == W - 1) {
        const int at = sounding[0];
        lanes.level.storeu(s.level + at);
        lanes.position.storeu(s.position + at);
        lanes.integrator.storeu(s.integrator + at);
        return;
    }
    alignas(64) float level[W], position[W], integrator[W];
    lanes.level.store(level);
    lanes.position.store(position);
    lanes.integrator.store(integrator);
    for (int lane = 0; lane < n; ++lane) {
        const int i = sounding[lane];
        s.level[i] = level[lane];
        s.position[i] = position[lane];
        s.integrator[i] = integrator[lane];
    }
}

template <class F>
void renderVoiceLanes(VoiceLaneState& voices, const std::int32_t* sounding, int count, float leak,
                      float* left, float* right, int stride, int frames) {
    constexpr int W = F::kWidth;
    constexpr int kMaxGroups = kMaxVoiceLanes / W;
    constexpr int kGroupFloats = kVoiceRun * W;
    using R = typename F::Run;
    const float* table = sampleBlock(0); // the five blocks lie back to back
    const int groups = (count + W - 1) / W;
    VoiceGroup<F> v[kMaxGroups];
    for (int group = 0; group < groups; ++group) {
        const int first = group * W;
        loadGroup(v[group], voices, sounding + first, count - first < W ? count - first : W);
    }
    const F leakLanes(leak);

    alignas(64) float run[kMaxGroups * kGroupFloats];
    alignas(64) std::int32_t index[kMaxGroups * kGroupFloats];
    F fraction[kVoiceRun];
    for (int done = 0; done < frames; done += kVoiceRun) {
        const int n = frames - done < kVoiceRun ? frames - done : kVoiceRun;
        for (int group = 0; group < groups; ++group) {
            float* x = run + group * kGroupFloats;
            std::int32_t* at = index + group * kGroupFloats;
            if (farFromLoopEnd(v[group]))
                stepPositions<F, false>(v[group], at, fraction, x, n);
            else
                stepPositions<F, true>(v[group], at, fraction, x, n);
            readTone(table, at, fraction, x, n);
        }
        integrateGroups(v, groups, leakLanes, run, index, n);
        for (int group = 0; group < groups; ++group)
            shape(v[group], index + group * kGroupFloats, run + group * kGroupFloats, n);
        // A run's width of voices at a time, in voice order, so that each frame still sums
        // the voices in index order.
        const std::ptrdiff_t at = std::ptrdiff_t(done) * stride;
        for (int first = 0; first < count; first += R::kWidth) {
            const float* rows = run + first / W * kGroupFloats + first % W;
            addVoiceRows<R>(rows, W, count - first < R::kWidth ? count - first : R::kWidth,
                            left + at, right + at, stride, n);
        }
    }

    for (int group = 0; group < groups; ++group) {
        const int first = group * W;
        storeGroup(v[group], voices, sounding + first, count - first < W ? count - first : W);
    }
}

// The same pass over separate voice records: gathered into lanes, rendered, then each
// voice freed or its state written back.
template <class F>
void renderVoices(Voice* const* voices, int count, float leak, float* left, float* right,
                  int stride, int frames) {
    const float* table = sampleBlock(0);
    VoiceLaneState state;
    std::int32_t sounding[kMaxVoiceLanes] = {};
    for (int lane = 0; lane < count; ++lane) {
        const Voice& voice = *voices[lane];
        state.level[lane] = voice.level;
        state.position[lane] = voice.position;
        state.increment[lane] = voice.increment;
        state.integrator[lane] = voice.integrator;
        state.decay[lane] = voice.decay;
        state.volume[lane] = voice.volume;
        state.base[lane] = static_cast<std::int32_t>(voice.samples - table);
        sounding[lane] = lane;
    }
    renderVoiceLanes<F>(state, sounding, count, leak, left, right, stride, frames);
    for (int lane = 0; lane < count; ++lane) {
        Voice& voice = *voices[lane];
        if (double(state.level[lane]) < kVoiceFreeLevel) {
            voice.state = kVoiceFree;
            continue;
        }
        voice.level = state.level[lane];
        voice.position = state.position[lane];
        voice.integrator = state.integrator[lane];
    }
}

} // namespace tinelo::lanes
