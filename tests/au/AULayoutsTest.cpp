/*
 * Checks the AU channel-layout tables. For each channel count it covers which speaker masks are
 * offered to kAUHostOther and to kAUHostDigitalPerformer. It also checks which layout tags each
 * mask maps to and back, the order of those tags, and the eight-entry channel maps chosen per tag.
 */
#include <gtest/gtest.h>

#include <vector>

#include "adapters/au/AUChannelLayouts.h"

using namespace tinelo;

using namespace AUTag;
using Tags = std::vector<AudioChannelLayoutTag>;

// Lists are compared in order. The kAUHostDigitalPerformer list is a subset and is empty for 3 and
// 5 channels. Counts of 9 and above offer nothing. Each offered mask must report its own count;
// for example, 0x33 sets bits 0, 1, 4 and 5, which is 4 channels.
TEST(AUChannelLayouts, MasksPerChannelCountInBothColumns) {
    struct Case {
        int channels;
        std::vector<SpeakerMask> any, digitalPerformer;
    };
    const Case cases[] = {
        {0, {0x0}, {0x0}},
        {1, {0x4}, {0x4}},
        {2, {0x3, 0xC}, {0x3}},
        {3, {0x7, 0xB, 0x103}, {}},
        {4, {0x33, 0xF, 0x10B, 0x107, 0x780000}, {0x33}},
        {5, {0x37, 0x10F, 0x3B}, {}},
        {6, {0x3F, 0x137}, {0x3F}},
        {7, {0x13F, 0xF7, 0x637, 0x6000037}, {0x13F}},
        {8, {0xFF, 0x600003F, 0x6000137, 0x2D033}, {0xFF}},
        {9, {}, {}},
        {12, {}, {}},
    };
    for (const Case& c : cases) {
        auto any = speakerMasksForChannels(kAUHostOther, c.channels);
        auto dp = speakerMasksForChannels(kAUHostDigitalPerformer, c.channels);
        EXPECT_EQ(std::vector<SpeakerMask>(any.begin(), any.end()), c.any) << c.channels;
        EXPECT_EQ(std::vector<SpeakerMask>(dp.begin(), dp.end()), c.digitalPerformer) << c.channels;
        for (SpeakerMask m : any)
            EXPECT_EQ(speakerMaskChannels(m), c.channels);
    }
}

// For every offered mask from 1 to 8 channels, the tag list must be non-empty and include the
// preferred tag from layoutTagForMask. Each tag must map back to the mask and carry n channels. A
// lone bit 0x1 has no tag, and headphone stereo maps to mask 0.
TEST(AUChannelLayouts, TagsOfEveryMaskTranslateBackToTheMask) {
    for (int n = 1; n <= 8; ++n)
        for (SpeakerMask mask : speakerMasksForChannels(kAUHostOther, n)) {
            const Tags tags = layoutTagsForMask(kAUHostOther, mask);
            ASSERT_FALSE(tags.empty()) << std::hex << mask;
            EXPECT_NE(std::find(tags.begin(), tags.end(), layoutTagForMask(mask)), tags.end());
            for (AudioChannelLayoutTag tag : tags) {
                EXPECT_EQ(maskForLayoutTag(tag), mask) << std::hex << tag;
                EXPECT_EQ(AudioChannelLayoutTag_GetNumberOfChannels(tag), static_cast<UInt32>(n));
            }
        }
    EXPECT_EQ(layoutTagForMask(0x1), kAudioChannelLayoutTag_Unknown);
    EXPECT_EQ(maskForLayoutTag(kAudioChannelLayoutTag_StereoHeadphones), SpeakerMask{0});
}

// The preferred tag need not come first: 0x37 prefers MPEG_5_0_B although MPEG_5_0_A leads its
// list. The kAUHostDigitalPerformer host narrows what is offered, but maskForLayoutTag takes no
// host, so ITU_2_2 still maps to 0x33.
TEST(AUChannelLayouts, TagListsAndTheirOrder) {
    EXPECT_EQ(layoutTagForMask(0x37), MPEG_5_0_B);
    EXPECT_EQ(layoutTagsForMask(kAUHostOther, 0x37),
              (Tags{MPEG_5_0_A, MPEG_5_0_B, MPEG_5_0_C, MPEG_5_0_D}));
    EXPECT_EQ(layoutTagsForMask(kAUHostOther, 0x7), (Tags{MPEG_3_0_A, MPEG_3_0_B, AC3_3_0}));
    EXPECT_EQ(layoutTagsForMask(kAUHostOther, 0x3), (Tags{Stereo}));
    EXPECT_EQ(layoutTagsForMask(kAUHostDigitalPerformer, 0x33), (Tags{Quadraphonic}));
    EXPECT_EQ(layoutTagsForMask(kAUHostDigitalPerformer, 0x7), Tags{});
    EXPECT_EQ(layoutTagsForMask(kAUHostOther, 0x1), Tags{});
    EXPECT_EQ(maskForLayoutTag(ITU_2_2), SpeakerMask{0x33}); // accepted under every host
}

// Layouts with fewer than eight channels keep every entry past their own channels as identity, as
// in MPEG_3_0_B, where only the first three entries move. Stereo and an unknown tag give the
// identity map.
TEST(AUChannelLayouts, ChannelMapsMoveInstrumentChannelsToHostBuffers) {
    struct Case {
        AudioChannelLayoutTag tag;
        AUChannelMap map;
    };
    const Case cases[] = {
        {Stereo, {0, 1, 2, 3, 4, 5, 6, 7}},
        {MPEG_3_0_B, {1, 2, 0, 3, 4, 5, 6, 7}},
        {MPEG_5_0_B, {0, 1, 4, 2, 3, 5, 6, 7}},
        {AC3_3_0_1, {0, 2, 1, 3, 4, 5, 6, 7}},
        {Emagic_Default_7_1, {0, 1, 4, 5, 2, 3, 6, 7}},
        {MPEG_5_1_C, {0, 2, 1, 5, 3, 4, 6, 7}},
        {MPEG_5_1_D, {1, 2, 0, 5, 3, 4, 6, 7}},
        {MPEG_7_1_B, {3, 4, 0, 7, 5, 6, 1, 2}},
        {AAC_6_1, {1, 2, 0, 6, 3, 4, 5, 7}},
        {AAC_Octagonal, {1, 2, 0, 3, 4, 7, 5, 6}},
        {AC3_2_1_1, {0, 1, 3, 2, 4, 5, 6, 7}},
        {AC3_3_1_1, {0, 2, 1, 4, 3, 5, 6, 7}},
        {kAudioChannelLayoutTag_Unknown, {0, 1, 2, 3, 4, 5, 6, 7}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(channelMapForLayoutTag(c.tag), c.map) << std::hex << c.tag;
}
