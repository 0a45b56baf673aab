#include "tests/sound/SoundReference.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace tinelo::test {
namespace {

constexpr char kMagic[] = "TINELO-SOUND-1";
constexpr double kWindowSeconds = 0.02;
constexpr std::uint32_t kExcerptFrames = 1024;

// The tolerances. Every vector path renders the instrument bit for bit alike (measured: the
// largest difference between paths over the demo phrase is 0 at both rates), so they only
// have to cover what the stored form rounds (a hundredth of a dB, and 2^-16 of an excerpt's
// peak) and the last bits a different compiler or maths library may change.
constexpr int kLevelTolerance = 10;                // hundredths of a dB
constexpr int kQuietestLevel = -8000;              // windows quieter than -80 dBFS are not compared
constexpr double kExcerptTolerance = 1.0 / 4096.0; // of the excerpt's peak: 72 dB below it

std::int16_t levelOf(const std::vector<float>& channel, std::size_t begin, std::size_t end) {
    double energy = 0.0;
    for (std::size_t i = begin; i < end; ++i)
        energy += double(channel[i]) * channel[i];
    const double db = 10.0 * std::log10(std::max(energy / double(end - begin), 1e-30));
    return std::int16_t(std::lround(std::clamp(db, -300.0, 300.0) * 100.0));
}

std::vector<std::int16_t> envelope(const Stereo& sound, std::uint32_t windowFrames) {
    std::vector<std::int16_t> levels;
    for (std::size_t at = 0; at + windowFrames <= sound.left.size(); at += windowFrames) {
        levels.push_back(levelOf(sound.left, at, at + windowFrames));
        levels.push_back(levelOf(sound.right, at, at + windowFrames));
    }
    return levels;
}

SoundReference::Excerpt excerptAt(const Stereo& sound, std::uint32_t start) {
    SoundReference::Excerpt excerpt;
    excerpt.start = start;
    const std::size_t end = std::min<std::size_t>(start + kExcerptFrames, sound.left.size());
    float peak = 0.0f;
    for (std::size_t i = start; i < end; ++i)
        peak = std::max({peak, std::fabs(sound.left[i]), std::fabs(sound.right[i])});
    excerpt.scale = peak;
    for (std::size_t i = start; i < end; ++i) {
        for (float value : {sound.left[i], sound.right[i]})
            excerpt.samples.push_back(
                peak > 0.0f ? std::int16_t(std::lround(value / peak * 32767.0f)) : 0);
    }
    return excerpt;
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

// Little-endian fields in a byte string.
void put(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(char((value >> shift) & 255u));
}

void put(std::string& out, std::int16_t value) {
    out.push_back(char(std::uint16_t(value) & 255u));
    out.push_back(char(std::uint16_t(value) >> 8));
}

struct Reader {
    const std::string& bytes;
    std::size_t at = 0;
    bool ok = true;

    std::uint32_t word() {
        if (bytes.size() - at < 4) {
            ok = false;
            return 0;
        }
        std::uint32_t value = 0;
        for (int k = 3; k >= 0; --k)
            value = value << 8 | std::uint8_t(bytes[at + std::size_t(k)]);
        at += 4;
        return value;
    }
    std::vector<std::int16_t> halves(std::size_t count) {
        std::vector<std::int16_t> values;
        if ((bytes.size() - at) / 2 < count) {
            ok = false;
            return values;
        }
        for (std::size_t k = 0; k < count; ++k, at += 2)
            values.push_back(
                std::int16_t(std::uint8_t(bytes[at]) | std::uint8_t(bytes[at + 1]) << 8));
        return values;
    }
};

} // namespace

SoundReference makeSoundReference(const Stereo& sound, float sampleRate,
                                  const std::vector<double>& moments) {
    SoundReference reference;
    reference.sampleRate = std::uint32_t(std::lround(sampleRate));
    reference.frames = std::uint32_t(sound.left.size());
    reference.windowFrames = std::uint32_t(std::lround(sampleRate * kWindowSeconds));
    reference.levels = envelope(sound, reference.windowFrames);
    reference.excerptFrames = kExcerptFrames;
    for (double moment : moments)
        reference.excerpts.push_back(
            excerptAt(sound, std::uint32_t(std::lround(moment * sampleRate))));
    return reference;
}

bool operator==(const SoundReference& a, const SoundReference& b) {
    if (a.sampleRate != b.sampleRate || a.frames != b.frames || a.windowFrames != b.windowFrames ||
        a.levels != b.levels || a.excerptFrames != b.excerptFrames ||
        a.excerpts.size() != b.excerpts.size())
        return false;
    for (std::size_t k = 0; k < a.excerpts.size(); ++k) {
        const SoundReference::Excerpt &x = a.excerpts[k], &y = b.excerpts[k];
        if (x.start != y.start || x.scale != y.scale || x.samples != y.samples)
            return false;
    }
    return true;
}

bool writeSoundReference(const SoundReference& reference, const std::string& path) {
    std::string bytes(kMagic, sizeof kMagic - 1);
    put(bytes, reference.sampleRate);
    put(bytes, reference.frames);
    put(bytes, reference.windowFrames);
    put(bytes, std::uint32_t(reference.levels.size()));
    for (std::int16_t level : reference.levels)
        put(bytes, level);
    put(bytes, reference.excerptFrames);
    put(bytes, std::uint32_t(reference.excerpts.size()));
    for (const SoundReference::Excerpt& excerpt : reference.excerpts) {
        put(bytes, excerpt.start);
        std::uint32_t scale = 0;
        std::memcpy(&scale, &excerpt.scale, 4);
        put(bytes, scale);
        put(bytes, std::uint32_t(excerpt.samples.size()));
        for (std::int16_t sample : excerpt.samples)
            put(bytes, sample);
    }
    gzFile file = gzopen(path.c_str(), "wb9");
    if (!file)
        return false;
    const bool written = gzwrite(file, bytes.data(), unsigned(bytes.size())) == int(bytes.size());
    return gzclose(file) == Z_OK && written;
}

bool readSoundReference(const std::string& path, SoundReference& reference) {
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file)
        return false;
    std::string bytes;
    char buffer[65536];
    int n = 0;
    while ((n = gzread(file, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, std::size_t(n));
    const bool complete = n == 0;
    gzclose(file);
    if (!complete || bytes.compare(0, sizeof kMagic - 1, kMagic) != 0)
        return false;

    Reader in{bytes, sizeof kMagic - 1};
    SoundReference read;
    read.sampleRate = in.word();
    read.frames = in.word();
    read.windowFrames = in.word();
    read.levels = in.halves(in.word());
    read.excerptFrames = in.word();
    const std::uint32_t count = in.word();
    for (std::uint32_t k = 0; in.ok && k < count; ++k) {
        SoundReference::Excerpt excerpt;
        excerpt.start = in.word();
        const std::uint32_t scale = in.word();
        std::memcpy(&excerpt.scale, &scale, 4);
        excerpt.samples = in.halves(in.word());
        read.excerpts.push_back(std::move(excerpt));
    }
    if (!in.ok || in.at != bytes.size())
        return false;
    reference = std::move(read);
    return true;
}

std::string compareWithReference(const Stereo& sound, const SoundReference& reference) {
    if (sound.left.size() != reference.frames)
        return "the render has " + std::to_string(sound.left.size()) + " frames, the reference " +
               std::to_string(reference.frames);
    std::string report;

    const std::vector<std::int16_t> levels = envelope(sound, reference.windowFrames);
    if (levels.size() != reference.levels.size())
        return "the envelope has another number of windows";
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
    if (count > 0)
        report += "envelope: " + std::to_string(count) + " of " + std::to_string(levels.size()) +
                  " window levels differ by more than " + decibels(kLevelTolerance / 100.0) + " (" +
                  std::to_string(louder) + " louder), the most by " + decibels(largest / 100.0) +
                  " at " + seconds(worst / 2 * reference.windowFrames, reference.sampleRate) +
                  (worst % 2 ? " right" : " left") + "; ";

    std::size_t differing = 0;
    double worstDifference = 0.0; // relative to the excerpt's peak
    std::uint32_t worstStart = 0;
    for (const SoundReference::Excerpt& excerpt : reference.excerpts) {
        const std::size_t frames = excerpt.samples.size() / 2;
        if (excerpt.start + frames > sound.left.size())
            return report + "an excerpt lies beyond the render";
        double difference = 0.0;
        for (std::size_t i = 0; i < frames; ++i) {
            const float values[] = {sound.left[excerpt.start + i], sound.right[excerpt.start + i]};
            for (std::size_t c = 0; c < 2; ++c) {
                const double stored = excerpt.samples[2 * i + c] * double(excerpt.scale) / 32767.0;
                difference = std::max(difference, std::fabs(values[c] - stored));
            }
        }
        const double relative = excerpt.scale > 0.0f ? difference / excerpt.scale : difference;
        if (relative <= kExcerptTolerance)
            continue;
        ++differing;
        if (relative > worstDifference) {
            worstDifference = relative;
            worstStart = excerpt.start;
        }
    }
    if (differing > 0)
        report += "excerpts: " + std::to_string(differing) + " of " +
                  std::to_string(reference.excerpts.size()) +
                  " differ beyond the tolerance (a sample " +
                  decibels(-20.0 * std::log10(kExcerptTolerance)) +
                  " below the excerpt's peak); the most, at " +
                  seconds(worstStart, reference.sampleRate) + ", by a sample " +
                  decibels(-20.0 * std::log10(worstDifference)) + " below its peak; ";
    if (!report.empty())
        report.resize(report.size() - 2);
    return report;
}

} // namespace tinelo::test
