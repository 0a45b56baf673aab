// The demo phrase rendered through the instrument on every vector path at 44.1 and 48 kHz,
// against the stored reference in tests/sound/reference: a change that alters the sound on
// every path alike fails here (how to accept one: the README there).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <tuple>

#include "tests/sound/PinnedPhrase.h"
#include "tests/sound/SoundReference.h"

namespace tinelo::test {
namespace {

class PinnedSound : public testing::TestWithParam<std::tuple<float, SimdPath>> {};

TEST_P(PinnedSound, DemoPhraseSoundsAsTheReference) {
    const auto [rate, path] = GetParam();
    if (runnableSimdPath(path) != path)
        GTEST_SKIP() << "this processor has no " << simdPathName(path);
    const Stereo sound = renderPinnedPhrase(rate, path);
    const std::string file = pinnedPhrasePath(rate);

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
    const SoundReference rendered = makeSoundReference(sound, rate);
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
