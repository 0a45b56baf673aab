// Figures a listener would notice, measured on rendered sound.
#pragma once

#include <cstddef>
#include <vector>

namespace tinelo::test {

// The fundamental frequency in Hz of the steady stretch [begin, end) of `signal`, between 20 Hz
// and 5 kHz: the period of the strongest repetition, measured over as many periods as fit
// half the stretch. 0 when nothing repeats.
double fundamentalHz(const std::vector<float>& signal, std::size_t begin, std::size_t end,
                     double sampleRate);

// 1200 log2(measured / expected).
double cents(double measured, double expected);

// The equal-tempered frequency of a MIDI note, A4 (69) = 440 Hz.
double equalTemperedHz(int note);

// Levels in dB relative to full scale (1.0) over [begin, end) of both channels.
double peakDbfs(const std::vector<float>& left, const std::vector<float>& right, std::size_t begin,
                std::size_t end);
double rmsDbfs(const std::vector<float>& left, const std::vector<float>& right, std::size_t begin,
               std::size_t end);

// Seconds from frame `from` until the level of both channels, in windows of 10 ms, stays below
// `belowDb` relative to the loudest window of the whole signal.
double decaySeconds(const std::vector<float>& left, const std::vector<float>& right,
                    std::size_t from, double sampleRate, double belowDb);

} // namespace tinelo::test
