/*
 * Checks two parts of the audio unit layer: stream descriptions compare equal when one side leaves
 * fields unset, and an output element's buffer list can be fetched only between PrepareBuffers and
 * Unprepare. While prepared, the element lends its own memory to a host list whose data pointers
 * are null.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/au/AUBase.h"

TEST(AudioUnitKit, FormatEquivalenceTreatsZeroAsAnyValue) {
    CAStreamBasicDescription stereo = CAStreamBasicDescription::Canonical(48000.0, 2);
    // Only the channel count is set, so the match must rest on that field alone, in both
    // directions.
    CAStreamBasicDescription open;
    open.mChannelsPerFrame = 2;
    EXPECT_TRUE(stereo.IsEquivalent(open));
    EXPECT_TRUE(open.IsEquivalent(stereo));
    EXPECT_FALSE(stereo.IsEquivalent(CAStreamBasicDescription::Canonical(48000.0, 1)));
    EXPECT_FALSE(stereo.IsEquivalent(CAStreamBasicDescription::Canonical(44100.0, 2)));
}

TEST(AudioUnitKit, OutputBufferListExistsOnlyWhilePrepared) {
    AUOutputElement element(nullptr);
    element.AllocateBuffers(64);
    EXPECT_THROW(element.GetBufferList(), OSStatus);

    std::vector<unsigned char> memory(AudioBufferListSize(2));
    auto& host = *reinterpret_cast<AudioBufferList*>(memory.data());
    host.mNumberBuffers = 2; // NULL data: the element lends its own buffers
    ASSERT_TRUE(element.PrepareBuffers(host, 32));
    EXPECT_NE(host.mBuffers[1].mData, nullptr);
    // 32 frames of 4-byte floats make 128 bytes.
    EXPECT_EQ(host.mBuffers[1].mDataByteSize, 32 * sizeof(float));
    EXPECT_EQ(element.GetBufferList().mBuffers[1].mData, host.mBuffers[1].mData);
    element.Unprepare();
    EXPECT_THROW(element.GetBufferList(), OSStatus);

    EXPECT_FALSE(element.PrepareBuffers(host, 65)); // more frames than allocated
    host.mNumberBuffers = 1;
    EXPECT_FALSE(element.PrepareBuffers(host, 32)); // list does not match the format
}
