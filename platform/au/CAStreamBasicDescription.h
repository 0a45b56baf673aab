// A stream format with the helpers the Audio Unit kit and its units use.
#pragma once

#include "platform/au/AudioUnitTypes.h"

class CAStreamBasicDescription : public AudioStreamBasicDescription {
public:
    CAStreamBasicDescription() {
        std::memset(static_cast<AudioStreamBasicDescription*>(this), 0,
                    sizeof(AudioStreamBasicDescription));
    }
    CAStreamBasicDescription(const AudioStreamBasicDescription& d)
        : AudioStreamBasicDescription(d) {}

    // 32-bit float, non-interleaved: the canonical format of Audio Units.
    static CAStreamBasicDescription Canonical(Float64 sampleRate, UInt32 channels) {
        CAStreamBasicDescription d;
        d.mSampleRate = sampleRate;
        d.mFormatID = kAudioFormatLinearPCM;
        d.ChangeNumberChannels(channels, false);
        return d;
    }

    UInt32 NumberChannels() const { return mChannelsPerFrame; }
    bool IsInterleaved() const { return !(mFormatFlags & kAudioFormatFlagIsNonInterleaved); }

    // Keeps a float PCM format and sets its channel count and interleaving.
    void ChangeNumberChannels(UInt32 channels, bool interleaved) {
        mFormatID = kAudioFormatLinearPCM;
        mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked |
                       (interleaved ? 0u : UInt32(kAudioFormatFlagIsNonInterleaved));
        mBitsPerChannel = 32;
        mChannelsPerFrame = channels;
        mFramesPerPacket = 1;
        mBytesPerFrame = interleaved ? 4 * channels : 4;
        mBytesPerPacket = mBytesPerFrame;
    }

    // A field that is zero in either description matches anything.
    bool IsEquivalent(const AudioStreamBasicDescription& o) const {
        auto same = [](auto a, auto b) { return a == 0 || b == 0 || a == b; };
        return same(mSampleRate, o.mSampleRate) && same(mFormatID, o.mFormatID) &&
               same(mFormatFlags, o.mFormatFlags) && same(mBytesPerPacket, o.mBytesPerPacket) &&
               same(mFramesPerPacket, o.mFramesPerPacket) &&
               same(mBytesPerFrame, o.mBytesPerFrame) &&
               same(mChannelsPerFrame, o.mChannelsPerFrame) &&
               same(mBitsPerChannel, o.mBitsPerChannel);
    }

    // One parameter type on both sides, so that C++20's reversed comparison is no second
    // reading of a == b.
    friend bool operator==(const CAStreamBasicDescription& a, const CAStreamBasicDescription& b) {
        return std::memcmp(static_cast<const AudioStreamBasicDescription*>(&a),
                           static_cast<const AudioStreamBasicDescription*>(&b),
                           sizeof(AudioStreamBasicDescription)) == 0;
    }
};
