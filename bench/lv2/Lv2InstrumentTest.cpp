// The benchmark host drives the comparison plug-in: a note comes out as sound.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "bench/lv2/Lv2Instrument.h"

namespace tinelo::bench {
namespace {

// The tests need this plug-in installed; if it is not, load fails and the assertion prints why.
constexpr const char* kEPiano = "http://drobilla.net/plugins/mda/EPiano";

TEST(Lv2Instrument, ANoteSoundsOnEveryOutput) {
    std::string why;
    // maxBlock of 256 matches the single 256-frame run below.
    auto piano = Lv2Instrument::load(kEPiano, 48000.0, 256, why);
    ASSERT_TRUE(piano) << why;
    ASSERT_EQ(piano->audioOutputCount(), 2);
    EXPECT_TRUE(piano->setControl("env_decay", 1.0f));
    EXPECT_FALSE(piano->setControl("no_such_control", 1.0f));

    // Note-on on channel 1, key 60, velocity 100.
    const std::uint8_t noteOn[] = {0x90, 60, 100};
    ASSERT_TRUE(piano->queueMidi(10, noteOn, 3));
    piano->run(256);
    for (int channel = 0; channel < 2; ++channel) {
        const float* out = piano->audioOutput(channel);
        float peak = 0.0f;
        for (int i = 0; i < 256; ++i) {
            ASSERT_TRUE(std::isfinite(out[i])) << "channel " << channel << " frame " << i;
            peak = std::max(peak, std::fabs(out[i]));
        }
        // The note starts at frame 10, so frame 0 must still be silent.
        EXPECT_EQ(out[0], 0.0f) << "sound before the note, channel " << channel;
        EXPECT_GT(peak, 1e-3f) << "channel " << channel;
    }
}

// The benchmark restarts the plug-in to strike its notes afresh: no voice may survive.
TEST(Lv2Instrument, ARestartLeavesNothingSounding) {
    std::string why;
    auto piano = Lv2Instrument::load(kEPiano, 48000.0, 64, why);
    ASSERT_TRUE(piano) << why;
    const std::uint8_t noteOn[] = {0x90, 60, 100};
    ASSERT_TRUE(piano->queueMidi(0, noteOn, 3));
    piano->run(64);
    // The last frame of the block has sound, so a voice is running when the restart happens.
    ASSERT_NE(piano->audioOutput(0)[63], 0.0f);

    ASSERT_TRUE(piano->restart());
    piano->run(64);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(piano->audioOutput(0)[i], 0.0f) << "frame " << i;
}

TEST(Lv2Instrument, AMissingPlugInSaysSo) {
    std::string why;
    EXPECT_FALSE(Lv2Instrument::load("urn:tinelo:no-such-plug-in", 48000.0, 64, why));
    // The reason must name the URI that was asked for.
    EXPECT_NE(why.find("urn:tinelo:no-such-plug-in"), std::string::npos) << why;
}

} // namespace
} // namespace tinelo::bench
