// The demo phrase rendered through the instrument on every vector path at 44.1 and 48 kHz,
// against the stored reference in tests/sound/reference: a change that alters the sound on
// every path alike fails here (how to accept one: the README there).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <tuple>

#include "tests/sound/Performance.h"
#include "tests/sound/SoundReference.h"
#include "tools/play/PlayEvents.h"

namespace tinelo::test {
namespace {

// The phrase's last event (the pedal let go) is at 12 s; its tail is gone by 13.
constexpr double kSeconds = 13.5;

// Where the excerpts start, in seconds: the first chord and melody note, the next melody note,
// notes held by the pedal, the pedal going up and the second chord coming in, the third and
// fourth chords, the loudest melody note, the last chord, the pedal let go at the end and the
// reverb's tail after it.
const std::vector<double> kMoments = {0.0, 0.6, 1.25, 2.36, 2.395, 4.8, 7.2, 8.1, 9.6, 12.0, 12.6};

std::string referencePath(float sampleRate) {
    return std::string(TINELO_SOUND_REFERENCE "/demo-phrase-") + std::to_string(int(sampleRate)) +
           ".gz";
}

class PinnedSound : public testing::TestWithParam<std::tuple<float, SimdPath>> {};

TEST_P(PinnedSound, DemoPhraseSoundsAsTheReference) {
    const auto [rate, path] = GetParam();
    if (runnableSimdPath(path) != path)
        GTEST_SKIP() << "this processor has no " << simdPathName(path);
    const Stereo sound = perform({demoPhrase(), kSeconds, rate, path});
    const std::string file = referencePath(rate);

    SoundReference reference;
    const bool read = readSoundReference(file, reference);
    const std::string change =
        read ? compareWithReference(sound, reference) : "cannot read " + file;
    // Accepting a deliberate change: the plain path writes what it renders and says what
    // changed; the other paths are held to the reference as always.
    if (!std::getenv("TINELO_UPDATE_GOLDEN") || path != SimdPath::kPlain) {
        EXPECT_EQ(change, "");
        return;
    }
    const SoundReference rendered = makeSoundReference(sound, rate, kMoments);
    if (read && rendered == reference)
        return;
    ASSERT_TRUE(writeSoundReference(rendered, file)) << "cannot write " << file;
    ADD_FAILURE() << file << " written anew"
                  << (change.empty() ? " (within the tolerances)" : ": " + change);
}

INSTANTIATE_TEST_SUITE_P(EveryRateAndPath, PinnedSound,
                         testing::Combine(testing::Values(44100.0f, 48000.0f),
                                          testing::Values(SimdPath::kPlain, SimdPath::kSse2,
                                                          SimdPath::kAvx2, SimdPath::kAvx512)),
                         [](const testing::TestParamInfo<std::tuple<float, SimdPath>>& info) {
                             return std::to_string(int(std::get<0>(info.param))) + "Hz_" +
                                    simdPathName(std::get<1>(info.param));
                         });

} // namespace
} // namespace tinelo::test
