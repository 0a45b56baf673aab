/*
 * Tests the VST 2 adapter's conversion helpers on their own, without an effect: frame-rate
 * mapping, pin labels, time-record conversion and the choice of unique id. Most tests are tables
 * of cases checked field by field. The last one uses instrument variants that refuse the earlier
 * id sources one by one, so each later source can be reached.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "adapters/vst2/VST2Support.h"

using namespace tinelo;

TEST(VST2Support, SmpteRatesMapToFramesAndFlags) {
    struct Case {
        VstInt32 rate;
        uint32_t fps;
        uint32_t flags;
    };
    // Flag 1 is pull-down and 2 is drop frame, so 29.97 drop gets 3; codes outside the known set,
    // such as 8, 9, 14 and -1, fall back to 25 fps with no flags.
    const Case cases[] = {
        {kVstSmpte24fps, 24, 0},
        {kVstSmpte25fps, 25, 0},
        {kVstSmpte2997fps, 30, 1},
        {kVstSmpte30fps, 30, 0},
        {kVstSmpte2997dfps, 30, 3},
        {kVstSmpte30dfps, 30, 2},
        {kVstSmpteFilm16mm, 24, 0},
        {kVstSmpteFilm35mm, 24, 0},
        {kVstSmpte239fps, 24, 1},
        {kVstSmpte249fps, 25, 1},
        {kVstSmpte599fps, 60, 1},
        {kVstSmpte60fps, 60, 0},
        {8, 25, 0},
        {9, 25, 0},
        {14, 25, 0},
        {-1, 25, 0},
    };
    for (const Case& c : cases) {
        const TimeInfoFrameRate r = vst2FrameRate(c.rate);
        EXPECT_EQ(r.framesPerSecond, c.fps) << c.rate;
        EXPECT_EQ(r.flags, c.flags) << c.rate;
    }
}

TEST(VST2Support, PinLabelsByWidth) {
    struct Case {
        bool input;
        VstInt32 index, width;
        const char* label;
        const char* shortLabel;
        VstInt32 flags;
    };
    // Labels are one-based: a single channel shows its number, a pair uses n/n+1, and a wider pin
    // shows a range, so index 9 with width 6 becomes 10-15. Width 2 adds the stereo bit, turning
    // flags 5 into 7.
    const Case cases[] = {
        {true, 0, 1, "In 1", "I1", 5},       {false, 3, 1, "Out 4", "O4", 5},
        {false, 0, 2, "Out 1/2", "O1/2", 7}, {true, 1, 2, "In 2/3", "I2/3", 7},
        {false, 0, 6, "Out 1-6", "O1-6", 5}, {false, 9, 6, "Out 10-15", "O10-15", 5},
    };
    for (const Case& c : cases) {
        VstPinProperties pin;
        // The final argument is the arrangement type, which is copied to the pin unchanged.
        vst2FillPinProperties(&pin, c.input, c.index, c.width, 7);
        EXPECT_STREQ(pin.label, c.label);
        EXPECT_STREQ(pin.shortLabel, c.shortLabel);
        EXPECT_EQ(pin.flags, c.flags);
        EXPECT_EQ(pin.arrangementType, 7);
    }
}

TEST(VST2Support, ShortLabelsThatDoNotFitNeverPassTheirEightBytes) {
    // "O100/101" and "O500-507" need nine bytes with the NUL: the pin's own number stands in.
    struct Case {
        VstInt32 index, width;
        const char* shortLabel;
    };
    // Index 99 with width 2 would need "O100/101" and falls back to "O100"; index 98 still fits
    // "O99/100" in seven characters; pin 9999999 alone needs nine bytes, so it too is cut to
    // "O999999".
    const Case cases[] = {
        {99, 2, "O100"}, {499, 8, "O500"}, {98, 2, "O99/100"}, {9999998, 2, "O999999"}};
    for (const Case& c : cases) {
        VstPinProperties pin;
        vst2FillPinProperties(&pin, false, c.index, c.width, 1);
        EXPECT_STREQ(pin.shortLabel, c.shortLabel);
        EXPECT_EQ(pin.future[0], 0); // the field after the short label is untouched
    }
}

TEST(VST2Support, TimeRecordDefaultsWhenTheHostGivesNone) {
    TimeInfo info;
    // Filled with a non-zero pattern so every default shown below must have been written by the
    // helper.
    std::memset(&info, 0x5A, sizeof info);
    VstTimeInfo noRate{};
    // A missing record and one whose sample rate is zero are both rejected and get the same
    // defaults.
    const VstTimeInfo* hosts[] = {nullptr, &noRate};
    for (const VstTimeInfo* host : hosts) {
        EXPECT_FALSE(vst2FillTimeInfo(host, info));
        EXPECT_EQ(info.state, 0u);
        EXPECT_EQ(info.sampleRate, 44100.0);
        EXPECT_EQ(info.tempo, 120.0);
        EXPECT_EQ(info.timeSigDenominator, 4);
        EXPECT_EQ(info.frameRate.framesPerSecond, 25u);
        EXPECT_EQ(info.samplesToNextClock, 0);
    }
}

TEST(VST2Support, EveryValidFlagCopiesItsField) {
    VstTimeInfo host{};
    host.sampleRate = 96000.0;
    host.samplePos = 12.0;
    host.nanoSeconds = 5e9;
    host.ppqPos = 1.5;
    host.tempo = 140.0;
    host.barStartPos = 1.0;
    host.cycleStartPos = 4.0;
    host.cycleEndPos = 8.0;
    host.timeSigNumerator = 7;
    host.timeSigDenominator = 8;
    host.samplesToNextClock = -3;
    host.smpteFrameRate = kVstSmpte30dfps;
    // The transport bits and the unknown high bits pass into state unchanged.
    host.flags = kVstTransportCycleActive | kVstTransportRecording | 0xFF00;
    TimeInfo info{};
    ASSERT_TRUE(vst2FillTimeInfo(&host, info));
    EXPECT_EQ(info.state, 4u | 8u | 0xFF00u);
    // nanoSeconds becomes an integer system time: 5e9 turns into 5000000000.
    EXPECT_EQ(info.systemTime, 5000000000LL);
    EXPECT_EQ(info.barPositionMusic, 1.0);
    EXPECT_EQ(info.cycleStartMusic, 4.0);
    EXPECT_EQ(info.cycleEndMusic, 8.0);
    EXPECT_EQ(info.timeSigNumerator, 7);
    EXPECT_EQ(info.timeSigDenominator, 8);
    EXPECT_EQ(info.samplesToNextClock, -3);
    EXPECT_EQ(info.frameRate.flags, TIME_FRAME_RATE_DROP);
}

#include "instrument/ClassicEP.h"
#include "plugin/AudioPluginFinal.h"

namespace {

// The instrument with its descriptor's "vstid" cut short, and optionally
// without its "vstuid" answer, to reach the later sources of the id.
class ShortIdInstrument : public AudioPluginFinal<ClassicEP> {
public:
    explicit ShortIdInstrument(bool answersVstuid) : answersVstuid(answersVstuid) {}
    const char* getDescriptor(const char* key) override {
        // Returning three characters makes the descriptor unusable as a four-character id.
        return std::strcmp(key, "vstid") == 0 ? "QVT" : AudioPluginFinal::getDescriptor(key);
    }
    std::int32_t extension(const char* name, void* buffer, std::int32_t size,
                           std::int32_t flags) override {
        // Returning 0 refuses every extension, including the "vstuid" query, which leaves only the
        // name-based id.
        return answersVstuid ? AudioPluginFinal::extension(name, buffer, size, flags) : 0;
    }

private:
    bool answersVstuid;
};

} // namespace

TEST(VST2Support, UniqueIdFromDescriptorThenInstrumentThenName) {
    constexpr VstInt32 qvt7 = ('Q' << 24) | ('V' << 16) | ('T' << 8) | '7';
    PluginInterface* plugin = createPlugin();
    // The full "QVT7" descriptor gives the id.
    EXPECT_EQ(vst2UniqueId(plugin), qvt7);
    plugin->release();

    ShortIdInstrument answering(true);
    EXPECT_EQ(vst2UniqueId(&answering), qvt7); // "7TVQ" read as a little-endian int32

    ShortIdInstrument silent(false);
    // With both earlier sources refused, the id is derived from the name; it is stable across
    // calls, nonzero, and unlike the descriptor id.
    const VstInt32 hashed = vst2UniqueId(&silent);
    EXPECT_EQ(hashed, vst2UniqueId(&silent)); // the same name gives the same id
    EXPECT_NE(hashed, qvt7);
    EXPECT_NE(hashed, 0);
}
