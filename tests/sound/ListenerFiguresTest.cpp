// Figures a listener would notice, with the instrument's parameters at their defaults: the
// pitch of notes across the keyboard (equal temperament), and the level of a velocity-100 note
// and the length of the reverb's tail as they are today. Each tolerance is about the smallest
// change a listener would notice, so a test fails where the sound audibly changed; to accept
// a deliberate change of level or tail, put the measured value (the failure prints it) in the
// table.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tests/sound/Performance.h"
#include "tests/sound/SoundFigures.h"

namespace tinelo::test {
namespace {

// About the smallest difference a trained listener hears between two notes played one after
// the other.
constexpr double kNoticedCents = 3.0;
// Level changes below about 1 dB pass unnoticed; half of that keeps a margin.
constexpr double kNoticedDb = 0.5;
// About the smallest change of a reverberation time that a listener hears.
constexpr double kNoticedTailShare = 0.05;

Stereo oneNote(float rate, int note, double held, double seconds) {
    Performance performance;
    addNote(performance.events, 0.0, held, note, 100);
    performance.seconds = seconds;
    performance.sampleRate = rate;
    return perform(performance);
}

// The measuring itself, on tones of known pitch: pure ones across the keyboard, and low ones
// whose fundamental is the weakest of their partials. (The instrument's tones carry most of
// their energy in the fundamental; its top notes are nearly pure.)
TEST(ListenerFigures, PitchIsMeasuredWithinATenthOfACent) {
    struct Case {
        double hz;
        double fundamental; // its amplitude; partials 2 to 6 have amplitude 1
    } cases[] = {{27.5, 1.0}, {440.0, 1.0}, {4186.009, 1.0}, {27.5, 0.2}, {440.0, 0.2}};
    for (double rate : {44100.0, 48000.0}) {
        for (const Case& c : cases) {
            std::vector<float> tone;
            for (int i = 0; i < int(0.6 * rate); ++i) {
                const double phase = 2.0 * std::numbers::pi * c.hz * i / rate;
                double sum = c.fundamental * std::sin(phase);
                for (int k = 2; c.fundamental < 1.0 && k <= 6; ++k)
                    sum += std::sin(k * phase + k);
                tone.push_back(float(sum / 6));
            }
            EXPECT_NEAR(cents(fundamentalHz(tone, 0, tone.size(), rate), c.hz), 0.0, 0.1)
                << c.hz << " Hz (fundamental " << c.fundamental << ") at " << rate;
        }
    }
}

// The fundamental of a held note over a steady second, against equal temperament with
// A4 = 440 Hz: each stored tone plays its own note at its recorded speed, and the other keys
// are equal-tempered steps from it, at every sample rate. (Measured today: at most 2.5 cents
// flat, the lowest key at 48 kHz.)
TEST(ListenerFigures, NotesSoundAtTheirPitch) {
    for (float rate : {44100.0f, 48000.0f}) {
        for (int note : {21, 57, 69, 108}) {
            const Stereo sound = oneNote(rate, note, 1.5, 1.5);
            const double hz =
                fundamentalHz(sound.left, std::size_t(0.25 * rate), std::size_t(1.25 * rate), rate);
            EXPECT_NEAR(cents(hz, equalTemperedHz(note)), 0.0, kNoticedCents)
                << "note " << note << " at " << rate << " Hz sounds at " << hz << " Hz";
        }
    }
}

// Middle C at velocity 100: the peak of its first second and the RMS of its first half second,
// both channels together.
TEST(ListenerFigures, AVelocity100NoteHasItsLevel) {
    struct Case {
        float rate;
        double peakDb, rmsDb; // dBFS, today
    } cases[] = {{44100.0f, -14.55, -20.50}, {48000.0f, -14.66, -21.00}};
    for (const Case& c : cases) {
        const Stereo sound = oneNote(c.rate, 60, 1.0, 1.0);
        EXPECT_NEAR(peakDbfs(sound.left, sound.right, 0, sound.left.size()), c.peakDb, kNoticedDb)
            << c.rate;
        EXPECT_NEAR(rmsDbfs(sound.left, sound.right, 0, std::size_t(c.rate / 2)), c.rmsDb,
                    kNoticedDb)
            << c.rate;
    }
}

// Middle C held for 0.1 s: the time from its release until the sound stays 60 dB below its
// loudest. The note itself dies within 0.1 s (the default Release); the rest is the reverb.
TEST(ListenerFigures, TheReverbTailHasItsLength) {
    struct Case {
        float rate;
        double seconds; // today
    } cases[] = {{44100.0f, 0.79}, {48000.0f, 0.82}};
    for (const Case& c : cases) {
        const Stereo sound = oneNote(c.rate, 60, 0.1, 3.0);
        EXPECT_NEAR(decaySeconds(sound.left, sound.right, std::size_t(0.1 * c.rate), c.rate, -60.0),
                    c.seconds, c.seconds * kNoticedTailShare)
            << c.rate;
    }
}

} // namespace
} // namespace tinelo::test
