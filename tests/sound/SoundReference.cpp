#include "tests/sound/SoundReference.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tinelo::test {
namespace {

constexpr double kWindowSeconds = 0.02;
constexpr std::uint32_t kSumsPerWindow = 8;
constexpr double kSumStep = 1.0 / 16384.0;

// The tolerances (how they were chosen: tests/sound/reference/README.md). The render is bit for
// bit the same on every vector path and with both compilers, so they need not cover those; they
// leave room for the last bits another compiler or maths library may round differently (most
// coefficients one step of their float off move the render by -96 dBFS or less) and stay below
// the smallest changes a listener could hear (the weakest the tests try shows at -74 dBFS).
constexpr int kLevelTolerance = 5;    // hundredths of a dB: a tenth of a dB fails
constexpr int kQuietestLevel = -7000; // windows quieter than -70 dBFS have no level compared
// A window's sums may move by what a difference of this RMS (-80 dBFS) would move them by.
constexpr double kDifferenceFloor = 1e-4;

// The signs of one frame's samples in the sums: bit k (left) and bit 32 + k (right) of a
// well-mixed hash of the frame's index (splitmix64), so that no window's signs repeat another's.
std::uint64_t signsOf(std::uint64_t frame) {
    std::uint64_t z = frame + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::size_t windowCount(std::size_t frames, std::uint32_t windowFrames) {
    return (frames + windowFrames - 1) / windowFrames;
}

// The levels and the unrounded sums of every window of `sound`.
struct Measured {
    std::vector<std::int16_t> levels;
    std::vector<double> sums;
};

Measured measure(const Stereo& sound, std::uint32_t windowFrames, std::uint32_t sumsPerWindow) {
    Measured m;
    const std::size_t frames = sound.left.size();
    for (std::size_t at = 0; at < frames; at += windowFrames) {
        const std::size_t end = std::min<std::size_t>(at + windowFrames, frames);
        const std::vector<float>* channels[] = {&sound.left, &sound.right};
        for (int c = 0; c < 2; ++c) {
            const std::vector<float>& x = *channels[c];
            double energy = 0.0;
            std::vector<double> sums(sumsPerWindow, 0.0);
            for (std::size_t i = at; i < end; ++i) {
                const double value = x[i];
                energy += value * value;
                const std::uint64_t signs = signsOf(i) >> (32 * c);
                // A product with +-1 is exact, and unlike a choice it has no branch to mispredict.
                for (std::uint32_t k = 0; k < sumsPerWindow; ++k)
                    sums[k] += value * (double(signs >> k & 1) * 2.0 - 1.0);
            }
            const double db = 10.0 * std::log10(std::max(energy / double(end - at), 1e-30));
            m.levels.push_back(std::int16_t(std::lround(std::clamp(db, -300.0, 300.0) * 100.0)));
            m.sums.insert(m.sums.end(), sums.begin(), sums.end());
        }
    }
    return m;
}

std::string seconds(std::size_t frame, std::uint32_t sampleRate) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", double(frame) / sampleRate);
    return text;
}

std::string decibels(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f dB", value);
    return text;
}

std::string channelOf(std::size_t index) {
    return index % 2 ? " right" : " left";
}

std::string compareLevels(const std::vector<std::int16_t>& levels,
                          const SoundReference& reference) {
    std::size_t louder = 0, count = 0, worst = 0;
    int largest = 0;
    for (std::size_t k = 0; k < levels.size(); ++k) {
        if (std::max(levels[k], reference.levels[k]) < kQuietestLevel)
            continue;
        const int difference = std::abs(levels[k] - reference.levels[k]);
        if (difference <= kLevelTolerance)
            continue;
        ++count;
        louder += levels[k] > reference.levels[k];
        if (difference > largest) {
            largest = difference;
            worst = k;
        }
    }
    if (count == 0)
        return "";
    return "levels: " + std::to_string(count) + " of " + std::to_string(levels.size()) +
           " window levels differ by more than " + decibels(kLevelTolerance / 100.0) + " (" +
           std::to_string(louder) + " louder), the most by " + decibels(largest / 100.0) + " at " +
           seconds(worst / 2 * reference.windowFrames, reference.sampleRate) + channelOf(worst) +
           "; ";
}

std::string compareSums(const std::vector<double>& sums, const SoundReference& reference) {
    const std::uint32_t perWindow = reference.sumsPerWindow;
    std::size_t count = 0, first = 0, last = 0, worst = 0;
    double largest = 0.0; // the RMS of the difference the sums show
    for (std::size_t k = 0; k < sums.size() / perWindow; ++k) {
        const std::size_t at = k / 2 * reference.windowFrames;
        const auto frames =
            double(std::min<std::size_t>(reference.windowFrames, reference.frames - at));
        const double tolerance = kDifferenceFloor * std::sqrt(frames) + kSumStep / 2.0;
        double energy = 0.0;
        bool beyond = false;
        for (std::uint32_t j = 0; j < perWindow; ++j) {
            const double moved =
                sums[k * perWindow + j] - reference.sums[k * perWindow + j] * kSumStep;
            energy += moved * moved;
            beyond = beyond || std::fabs(moved) > tolerance;
        }
        if (!beyond)
            continue;
        if (count++ == 0)
            first = k;
        last = k;
        // Each sum moves by about the difference's root-sum-square over the window.
        const double rms = std::sqrt(energy / perWindow / frames);
        if (rms > largest) {
            largest = rms;
            worst = k;
        }
    }
    if (count == 0)
        return "";
    const std::size_t end =
        std::min<std::size_t>((last / 2 + 1) * reference.windowFrames, reference.frames);
    return "sums: " + std::to_string(count) + " of " + std::to_string(sums.size() / perWindow) +
           " windows' sums moved beyond what a difference of " +
           decibels(20.0 * std::log10(kDifferenceFloor)) + "FS RMS moves them, from " +
           seconds(first / 2 * reference.windowFrames, reference.sampleRate) + " to " +
           seconds(end, reference.sampleRate) + "; the largest difference about " +
           decibels(20.0 * std::log10(largest)) + "FS RMS at " +
           seconds(worst / 2 * reference.windowFrames, reference.sampleRate) + channelOf(worst) +
           "; ";
}

} // namespace

SoundReference makeSoundReference(const Stereo& sound, float sampleRate) {
    SoundReference reference;
    reference.sampleRate = std::uint32_t(std::lround(sampleRate));
    reference.frames = std::uint32_t(sound.left.size());
    reference.windowFrames = std::uint32_t(std::lround(sampleRate * kWindowSeconds));
    reference.sumsPerWindow = kSumsPerWindow;
    const Measured m = measure(sound, reference.windowFrames, kSumsPerWindow);
    reference.levels = m.levels;
    for (double sum : m.sums)
        reference.sums.push_back(std::int32_t(std::lround(sum / kSumStep)));
    return reference;
}

std::string compareWithReference(const Stereo& sound, const SoundReference& reference) {
    if (sound.left.size() != reference.frames)
        return "the render has " + std::to_string(sound.left.size()) + " frames, the reference " +
               std::to_string(reference.frames);
    if (reference.windowFrames == 0 || reference.sumsPerWindow == 0 || reference.sumsPerWindow > 32)
        return "the reference has no windows or sums";
    const std::size_t windows = windowCount(reference.frames, reference.windowFrames);
    if (reference.levels.size() != 2 * windows ||
        reference.sums.size() != 2 * windows * reference.sumsPerWindow)
        return "the reference has another number of windows than its frames make";
    const Measured m = measure(sound, reference.windowFrames, reference.sumsPerWindow);
    std::string report = compareLevels(m.levels, reference) + compareSums(m.sums, reference);
    if (!report.empty())
        report.resize(report.size() - 2);
    return report;
}

} // namespace tinelo::test
