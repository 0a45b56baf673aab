#include "tests/sound/SoundFigures.h"

#include <algorithm>
#include <cmath>

namespace tinelo::test {
namespace {

// The normalised square difference function (McLeod): 1 where the signal repeats exactly
// after `lag` samples, falling towards -1 where it is opposite.
double repetition(const std::vector<double>& x, std::size_t lag) {
    double product = 0.0, energy = 0.0;
    for (std::size_t i = 0; i + lag < x.size(); ++i) {
        product += x[i] * x[i + lag];
        energy += x[i] * x[i] + x[i + lag] * x[i + lag];
    }
    return energy > 0.0 ? 2.0 * product / energy : 0.0;
}

// The lag of the largest repetition in [low, high], refined between samples by a parabola.
double peakLag(const std::vector<double>& x, std::size_t low, std::size_t high) {
    std::size_t best = low;
    double bestValue = -2.0;
    for (std::size_t lag = low; lag <= high; ++lag) {
        const double value = repetition(x, lag);
        if (value > bestValue) {
            bestValue = value;
            best = lag;
        }
    }
    if (best == 0)
        return 0.0;
    const double before = repetition(x, best - 1), after = repetition(x, best + 1);
    const double curve = before - 2.0 * bestValue + after;
    return double(best) + (curve < 0.0 ? 0.5 * (before - after) / curve : 0.0);
}

double energyDb(double energy) {
    return 10.0 * std::log10(std::max(energy, 1e-30));
}

} // namespace

double fundamentalHz(const std::vector<float>& signal, std::size_t begin, std::size_t end,
                     double sampleRate) {
    std::vector<double> x(signal.begin() + std::ptrdiff_t(begin),
                          signal.begin() + std::ptrdiff_t(end));
    double mean = 0.0;
    for (double v : x)
        mean += v;
    mean /= double(x.size());
    for (double& v : x)
        v -= mean;

    // The first lag past the zero-lag lobe whose repetition comes within 10% of the
    // strongest: the period, not a multiple of it.
    const auto shortest = std::size_t(sampleRate / 5000.0);
    const auto longest = std::min(x.size() / 2, std::size_t(sampleRate / 20.0));
    std::vector<double> values(longest + 2, 0.0);
    for (std::size_t lag = 1; lag <= longest + 1; ++lag)
        values[lag] = repetition(x, lag);
    std::size_t lag = 1;
    while (lag <= longest && values[lag] > 0.0)
        ++lag;
    lag = std::max(lag, shortest);
    double strongest = 0.0;
    for (std::size_t k = lag; k <= longest; ++k)
        strongest = std::max(strongest, values[k]);
    if (strongest <= 0.0)
        return 0.0;
    for (; lag <= longest; ++lag) {
        if (values[lag] >= 0.9 * strongest && values[lag] >= values[lag - 1] &&
            values[lag] >= values[lag + 1])
            break;
    }
    const double period = peakLag(x, lag - 1, lag + 1);

    // Measured again at the largest multiple of the period that fits half the stretch, so
    // the parabola's error is divided by the number of periods.
    const auto periods = std::max<std::size_t>(1, std::size_t(double(x.size() / 2) / period));
    const auto around = std::size_t(std::llround(double(periods) * period));
    const double many = peakLag(x, around - 2, around + 2);
    return sampleRate * double(periods) / many;
}

double cents(double measured, double expected) {
    return 1200.0 * std::log2(measured / expected);
}

double equalTemperedHz(int note) {
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

double peakDbfs(const std::vector<float>& left, const std::vector<float>& right, std::size_t begin,
                std::size_t end) {
    float peak = 0.0f;
    for (std::size_t i = begin; i < end; ++i)
        peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
    return 20.0 * std::log10(std::max(double(peak), 1e-15));
}

double rmsDbfs(const std::vector<float>& left, const std::vector<float>& right, std::size_t begin,
               std::size_t end) {
    double energy = 0.0;
    for (std::size_t i = begin; i < end; ++i)
        energy += double(left[i]) * left[i] + double(right[i]) * right[i];
    return energyDb(energy / (2.0 * double(end - begin)));
}

double decaySeconds(const std::vector<float>& left, const std::vector<float>& right,
                    std::size_t from, double sampleRate, double belowDb) {
    const auto window = std::size_t(sampleRate / 100.0);
    std::vector<double> levels;
    for (std::size_t at = from % window; at + window <= left.size(); at += window)
        levels.push_back(rmsDbfs(left, right, at, at + window));
    const double loudest = *std::max_element(levels.begin(), levels.end());
    const std::size_t first = from / window;
    std::size_t last = first; // the window after the last one at or above the threshold
    for (std::size_t k = first; k < levels.size(); ++k) {
        if (levels[k] >= loudest + belowDb)
            last = k + 1;
    }
    return double((last - first) * window) / sampleRate;
}

} // namespace tinelo::test
