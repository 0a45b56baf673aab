#include "tools/tonegen/ToneSynth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "instrument/SampleBlocks.h"

namespace tinelo::tonegen {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = kSampleBlockRate;

// Partials that last: each makes a whole number of cycles per loop, so the loop region
// repeats exactly and the continuation past the loop end equals the loop start.
struct SteadyPartial {
    double ratio;     // to the fundamental, rounded to whole cycles per loop
    double amplitude; // tine displacement, fundamental = 1
};

// Partials of the strike: inharmonic tine and tone-bar modes that die within the attack.
struct StrikePartial {
    double ratio;
    double amplitude;
    double seconds; // time constant of the exponential decay
};

constexpr SteadyPartial kSteady[] = {
    {1.0, 1.0},
    {2.0, 0.035},
    {3.0, 0.012},
    {5.9, 0.006},
};

constexpr StrikePartial kStrike[] = {
    {5.9, 0.10, 0.070},   // the tine's first overtone: the bell
    {2.0, 0.08, 0.150},   // tone bar, an octave up
    {12.6, 0.025, 0.018}, // metallic clank
    {17.3, 0.012, 0.008},
};

// sin(2 pi cycles n / loop), with the phase reduced in integers so that it repeats
// bit for bit every loop length.
double loopSine(long cyclesPerLoop, long n) {
    long phase = (cyclesPerLoop * n) % kLoopLength;
    return std::sin(2.0 * kPi * double(phase) / kLoopLength);
}

// 1 during the strike, a raised-cosine fade, exactly 0 well before the loop starts.
double strikeWindow(long n) {
    constexpr long kFadeStart = 5000;
    constexpr long kFadeEnd = 9000;
    if (n < kFadeStart)
        return 1.0;
    if (n >= kFadeEnd)
        return 0.0;
    double x = double(n - kFadeStart) / double(kFadeEnd - kFadeStart);
    return 0.5 + 0.5 * std::cos(kPi * x);
}

// Magnetic pickup: a little asymmetric, which adds the even harmonics of the bark.
double pickup(double x) {
    return x + 0.22 * x * x - 0.05 * x * x * x;
}

// Gain from stored value to the voice integrator at the fundamental (difference
// operator times the leaky integrator at 44.1 kHz), to aim the drive level.
double integratorGain(double omega) {
    double re = 1.0 - 0.99 * std::cos(omega);
    double im = 0.99 * std::sin(omega);
    return 2.0 * std::sin(omega / 2.0) / std::sqrt(re * re + im * im);
}

} // namespace

std::vector<float> synthesiseTone(int block) {
    const long cycles = 10L << block; // fundamental periods per loop
    const double f0 = kRate * double(cycles) / kLoopLength;
    const double nyquistGuard = 0.45 * kRate;
    uint32_t noise = 0x2545F491u + uint32_t(block);

    // Displacement through the pickup, one value more than stored (for the difference).
    std::vector<double> y(kSampleBlockLength + 1);
    for (long n = 0; n <= kSampleBlockLength; ++n) {
        const double t = double(n) / kRate;
        const double window = strikeWindow(n);
        // The strike lifts the fundamental briefly; exactly 1 once the window has closed.
        const double swell = 1.0 + 0.45 * std::exp(-t / 0.3) * window;

        double x = 0.0;
        for (const SteadyPartial& p : kSteady) {
            long c = std::lround(p.ratio * double(cycles));
            if (double(c) * kRate / kLoopLength > nyquistGuard)
                continue;
            x += p.amplitude * loopSine(c, n) * (p.ratio == 1.0 ? swell : 1.0);
        }
        double strike = 0.0;
        for (const StrikePartial& p : kStrike) {
            double f = p.ratio * f0;
            if (f > nyquistGuard)
                continue;
            double seconds = p.seconds / (1.0 + 0.25 * block);
            strike += p.amplitude * std::exp(-t / seconds) * std::sin(2.0 * kPi * f * t);
        }
        // Hammer felt: a two-millisecond burst of noise.
        noise = noise * 1664525u + 1013904223u;
        double felt = (double(noise >> 8) / double(1u << 24) - 0.5) * std::exp(-t / 0.002);
        strike += 0.02 * felt;

        y[n] = pickup(0.8 * (x + strike * window));
    }

    // Stored value: the pickup's velocity signal; the voice integrates it back.
    std::vector<double> velocity(kSampleBlockLength, 0.0);
    double peak = 0.0;
    for (int n = 0; n < kSampleBlockLength - 2; ++n) {
        velocity[n] = y[n + 1] - y[n];
        peak = std::max(peak, std::fabs(velocity[n]));
    }
    // A full-velocity key-57 voice (level 0.0828) should swing its integrator to about
    // 0.75, as far as the stored range allows.
    const double omega = 2.0 * kPi * f0 / kRate;
    const double aimed = 0.75 / (0.0828 * integratorGain(omega) * 0.8);
    const double gain = std::min(aimed, 0.95 / peak);

    std::vector<float> tone(kSampleBlockLength, 0.0f);
    for (int n = 0; n < kSampleBlockLength - 2; ++n)
        tone[n] = float(gain * velocity[n]);
    return tone;
}

const char* checkTone(const std::vector<float>& tone) {
    if (tone.size() != size_t(kSampleBlockLength))
        return "wrong length";
    for (float v : tone)
        if (!(v >= -1.0f && v <= 1.0f))
            return "value outside -1..1";
    if (tone[kSampleBlockLength - 1] != 0.0f || tone[kSampleBlockLength - 2] != 0.0f)
        return "last two values are not 0";
    for (int n = kLoopEnd; n < kSampleBlockLength - 2; ++n)
        if (tone[n] != tone[n - kLoopLength])
            return "continuation does not repeat the loop";
    return nullptr;
}

} // namespace tinelo::tonegen
