// Speaker masks: VST 3 round trips, names, the VST 2 type table both ways and
// the candidate lists.
#include "adapters/common/SpeakerMasks.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tinelo;

namespace {

TEST(SpeakerMasks, BothVst3FormsOfOneChannelAreMono) {
    EXPECT_EQ(speakerMaskFromArrangement(1u << 19), 4); // M
    EXPECT_EQ(speakerMaskFromArrangement(1u << 2), 4);  // C
    EXPECT_EQ(arrangementFromSpeakerMask(4), 1u << 19);
    // The mono bit among other speakers is dropped.
    EXPECT_EQ(speakerMaskFromArrangement((1u << 19) | 3), 3);
}

TEST(SpeakerMasks, HighSpeakersMoveDownOneBitAndBack) {
    const uint64_t bFormat = 0xFull << 20;
    EXPECT_EQ(speakerMaskFromArrangement(bFormat), 0x780000);
    EXPECT_STREQ(speakerMaskName(0x780000), "B-Format");
    EXPECT_EQ(arrangementFromSpeakerMask(0x780000), bFormat);
    // Bits 28 and up have no mask bit; a mask is never negative.
    EXPECT_EQ(speakerMaskFromArrangement(~0ull), 0x7FFFFFF);
    EXPECT_EQ(arrangementFromSpeakerMask(0x7FFFFFF), 0xFF7FFFFull);
}

TEST(SpeakerMasks, EveryMaskBitRoundTrips) {
    for (int bit = 0; bit <= 26; ++bit) {
        SpeakerMask mask = 1u << bit;
        if (mask == 4)
            continue; // one channel is the mono speaker
        EXPECT_EQ(speakerMaskFromArrangement(arrangementFromSpeakerMask(mask)), mask) << bit;
    }
    for (SpeakerMask mask : {0u, 3u, 63u, 0x6F0FFu, 0x600003Fu})
        EXPECT_EQ(speakerMaskFromArrangement(arrangementFromSpeakerMask(mask)), mask);
}

TEST(SpeakerMasks, Names) {
    EXPECT_STREQ(speakerMaskName(0), "Empty");
    EXPECT_STREQ(speakerMaskName(3), "Stereo");
    EXPECT_STREQ(speakerMaskName(4), "Mono");
    EXPECT_STREQ(speakerMaskName(0x6F03F), "10.2");
    EXPECT_STREQ(speakerMaskName(0x6000137), "8.0 Back");
    EXPECT_STREQ(speakerMaskName(1), "Unknown");
}

struct VstTypeCase {
    int32_t type;
    SpeakerMask mask;
};

// The VST 2 types with a mask of their own.
const VstTypeCase kVstTypes[] = {
    {-1, 0},    {0, 4},     {1, 3},     {6, 7},     {7, 259},      {8, 15},   {9, 267},
    {10, 263},  {11, 51},   {12, 271},  {13, 59},   {14, 55},      {15, 63},  {16, 311},
    {17, 1587}, {18, 319},  {19, 1595}, {20, 247},  {21, 1591},    {22, 255}, {23, 1599},
    {24, 503},  {25, 1847}, {26, 511},  {27, 1855}, {28, 0x6F03F},
};

TEST(SpeakerMasks, Vst2TableBothWays) {
    for (const VstTypeCase& c : kVstTypes) {
        // The record's channel count does not matter for a listed type.
        EXPECT_EQ(speakerMaskFromVstArrangementType(c.type, 7), c.mask) << c.type;
        EXPECT_EQ(vstArrangementTypeFromSpeakerMask(c.mask), c.type) << c.mask;
    }
}

TEST(SpeakerMasks, Vst2OddEvenFallback) {
    struct Record {
        int32_t type;
        int32_t numChannels;
    };
    // kSpeakerArrStereoSurround (2) and user-defined (-2) go by channel count.
    EXPECT_EQ(speakerMaskFromVstArrangement(Record{2, 2}), 3);
    EXPECT_EQ(speakerMaskFromVstArrangement(Record{2, 3}), 4);
    EXPECT_EQ(speakerMaskFromVstArrangement(Record{-2, 1}), 4);
    EXPECT_EQ(speakerMaskFromVstArrangement(Record{99, 0}), 3);
    // Masks without a type: Mono + LFE (two channels) and Stereo + LFE (three).
    EXPECT_EQ(vstArrangementTypeFromSpeakerMask(12), kVst2SpeakerArrStereo);
    EXPECT_EQ(vstArrangementTypeFromSpeakerMask(11), kVst2SpeakerArrMono);
    EXPECT_EQ(vstArrangementTypeFromSpeakerMask(0x780000), kVst2SpeakerArrStereo);
}

TEST(SpeakerMasks, CandidatesAreTheTypedMasksOfEachCount) {
    auto list = [](int count) {
        auto span = speakerMaskCandidates(count);
        return std::vector<SpeakerMask>(span.begin(), span.end());
    };
    EXPECT_EQ(list(0), std::vector<SpeakerMask>{0u});
    EXPECT_EQ(list(4), (std::vector<SpeakerMask>{15, 267, 263, 51}));
    EXPECT_EQ(list(7), (std::vector<SpeakerMask>{319, 1595, 247, 1591}));
    EXPECT_EQ(list(12), std::vector<SpeakerMask>{0x6F03F});
    EXPECT_TRUE(list(10).empty());
    EXPECT_TRUE(list(11).empty());
    EXPECT_TRUE(list(13).empty());
    EXPECT_TRUE(list(-1).empty());
    // Every candidate has the count it is listed under and a VST 2 type of its own.
    for (int count = 0; count <= 12; ++count)
        for (SpeakerMask mask : list(count)) {
            EXPECT_EQ(speakerMaskChannelCount(mask), count);
            EXPECT_EQ(speakerMaskFromVstArrangementType(vstArrangementTypeFromSpeakerMask(mask), 0),
                      mask);
        }
}

} // namespace
