// The comparison with the stored reference, tried on the phrase damaged on purpose: every
// change a listener could hear fails it, while differences far below hearing (the last bits of
// the arithmetic) pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <string>
#include <utility>

#include "tests/sound/PinnedPhrase.h"
#include "tests/sound/SoundReference.h"

namespace tinelo::test {
namespace {

// `change` applied to each frame in [from, to) seconds.
void eachFrame(Stereo& sound, float rate, double from, double to,
               const std::function<void(std::size_t, float&, float&)>& change) {
    const auto end = std::min(sound.left.size(), std::size_t(std::lround(to * rate)));
    for (auto i = std::size_t(std::lround(from * rate)); i < end; ++i)
        change(i, sound.left[i], sound.right[i]);
}

// A sine of `amplitude` (full scale 1) and `hz` added to both channels over [from, to).
void addTone(Stereo& sound, float rate, double from, double to, double hz, double amplitude) {
    eachFrame(sound, rate, from, to, [&](std::size_t i, float& left, float& right) {
        const auto tone =
            float(amplitude * std::sin(2.0 * std::numbers::pi * hz * double(i) / rate));
        left += tone;
        right += tone;
    });
}

void scale(Stereo& sound, float rate, double from, double to, double db) {
    const auto gain = float(std::pow(10.0, db / 20.0));
    eachFrame(sound, rate, from, to, [&](std::size_t, float& left, float& right) {
        left *= gain;
        right *= gain;
    });
}

struct Damage {
    const char* what;
    std::function<void(Stereo&, float rate)> apply;
    bool heard; // whether the comparison has to fail
};

const Damage kDamage[] = {
    {"a one-sample click of 0.5 full scale at 5.5 s, left",
     [](Stereo& s, float rate) { s.left[std::size_t(5.5 * rate)] += 0.5f; }, true},
    {"a 3 kHz tone at -40 dBFS for 1 s",
     [](Stereo& s, float rate) { addTone(s, rate, 5.0, 6.0, 3000.0, 0.01); }, true},
    {"a 440 Hz tone at -50 dBFS for 1 s under the loudest chord",
     [](Stereo& s, float rate) { addTone(s, rate, 7.0, 8.0, 440.0, 0.00316); }, true},
    {"a 1 kHz tone at -60 dBFS in the reverb's tail",
     [](Stereo& s, float rate) { addTone(s, rate, 12.5, 13.5, 1000.0, 0.001); }, true},
    {"the left channel's polarity inverted for 1 s",
     [](Stereo& s, float rate) {
         eachFrame(s, rate, 5.0, 6.0, [](std::size_t, float& left, float&) { left = -left; });
     },
     true},
    {"the channels swapped for 1 s",
     [](Stereo& s, float rate) {
         eachFrame(s, rate, 5.0, 6.0,
                   [](std::size_t, float& left, float& right) { std::swap(left, right); });
     },
     true},
    {"5 to 6 s 0.09 dB quieter", [](Stereo& s, float rate) { scale(s, rate, 5.0, 6.0, -0.09); },
     true},
    {"1 to 2 s 0.1 dB louder", [](Stereo& s, float rate) { scale(s, rate, 1.0, 2.0, 0.1); }, true},
    {"the fading tail (12 to 13 s, -50 dBFS) 0.1 dB louder",
     [](Stereo& s, float rate) { scale(s, rate, 12.0, 13.0, 0.1); }, true},
    {"a dropout of 1 ms at 5.5 s",
     [](Stereo& s, float rate) {
         eachFrame(s, rate, 5.5, 5.501, [](std::size_t, float& left, float& right) {
             left = 0.0f;
             right = 0.0f;
         });
     },
     true},
    // What another compiler or maths library could change passes.
    {"every sample one step of its float towards zero",
     [](Stereo& s, float) {
         for (std::vector<float>* channel : {&s.left, &s.right})
             for (float& value : *channel)
                 value = std::nextafter(value, 0.0f);
     },
     false},
    {"noise at -100 dBFS RMS over the whole phrase", // uniform, so its peak is 4.8 dB above
     [](Stereo& s, float) {
         std::uint32_t seed = 1;
         for (std::vector<float>* channel : {&s.left, &s.right})
             for (float& value : *channel) {
                 seed = seed * 1664525u + 1013904223u;
                 value += float((double(seed) / 4294967296.0 - 0.5) * 2.0 * 1.7e-5);
             }
     },
     false},
};

TEST(SoundReferenceCheck, FailsOnEveryDamageAListenerWouldHear) {
    for (float rate : {44100.0f, 48000.0f}) {
        const std::string file = pinnedPhrasePath(rate);
        SoundReference reference;
        ASSERT_TRUE(readSoundReference(file, reference)) << file;
        const Stereo sound = renderPinnedPhrase(rate);
        ASSERT_EQ(compareWithReference(sound, reference), "") << rate;
        for (const Damage& damage : kDamage) {
            Stereo damaged = sound;
            damage.apply(damaged, rate);
            const std::string change = compareWithReference(damaged, reference);
            EXPECT_EQ(change.empty(), !damage.heard)
                << damage.what << " at " << rate << " Hz: " << (change.empty() ? "passes" : change);
        }
    }
}

// A render whose length is not a whole number of windows: its last frames are pinned too.
TEST(SoundReferenceCheck, PinsTheFramesOfAShorterLastWindow) {
    constexpr float kRate = 44100.0f;
    Stereo sound;
    sound.left.assign(44100 + 100, 0.0f);
    sound.right.assign(sound.left.size(), 0.0f);
    addTone(sound, kRate, 0.0, 2.0, 440.0, 0.1);
    const SoundReference reference = makeSoundReference(sound, kRate);
    EXPECT_EQ(compareWithReference(sound, reference), "");
    sound.right.back() += 0.01f;
    EXPECT_NE(compareWithReference(sound, reference), "");
}

} // namespace
} // namespace tinelo::test
