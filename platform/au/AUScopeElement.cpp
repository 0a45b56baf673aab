/*
 * Implements elements and scopes. A plain element holds parameter values addressed by index and a
 * retained name. A bus adds a stream format that starts as canonical 44100 Hz stereo. An output
 * bus owns fallback sample storage and its own copy of one render call's buffer list, used in the
 * order AllocateBuffers, PrepareBuffers for each render call, then GetBufferList. mPrepared gates
 * GetBufferList and is cleared by allocation, release and Unprepare. A scope asks its creator for
 * elements as it grows and destroys the extra ones as it shrinks.
 */
#include "platform/au/AUScopeElement.h"

#include <cstring>

AUElement::~AUElement() {
    if (mName)
        CFRelease(mName);
}

OSStatus AUElement::GetParameter(AudioUnitParameterID id, AudioUnitParameterValue& value) const {
    if (id >= mParameters.size())
        return kAudioUnitErr_InvalidParameter;
    value = mParameters[id];
    return noErr;
}

OSStatus AUElement::SetParameter(AudioUnitParameterID id, AudioUnitParameterValue value) {
    if (id >= mParameters.size())
        return kAudioUnitErr_InvalidParameter;
    mParameters[id] = value;
    return noErr;
}

// Retaining the new name before releasing the old keeps the string alive when both are the same
// object.
void AUElement::SetName(CFStringRef name) {
    if (name)
        CFRetain(name);
    if (mName)
        CFRelease(mName);
    mName = name;
}

AUIOElement::AUIOElement(AUBase* audioUnit)
    : AUElement(audioUnit), mStreamFormat(CAStreamBasicDescription::Canonical(44100.0, 2)) {}

OSStatus AUIOElement::SetStreamFormat(const CAStreamBasicDescription& format) {
    mStreamFormat = format;
    return noErr;
}

AudioBufferList& AUOutputElement::GetBufferList() {
    if (!mPrepared)
        throw static_cast<OSStatus>(-1);
    return *reinterpret_cast<AudioBufferList*>(mListMemory.data());
}

void AUOutputElement::AllocateBuffers(UInt32 maxFrames) {
    const UInt32 channels = NumberChannels();
    mMaxFrames = maxFrames;
    mStorage.assign(static_cast<std::size_t>(channels) * maxFrames, 0.0f);
    mListMemory.assign(AudioBufferListSize(channels), 0);
    mPrepared = false;
}

void AUOutputElement::ReleaseBuffers() {
    mStorage.clear();
    mListMemory.clear();
    mMaxFrames = 0;
    mPrepared = false;
}

// Channel i of the fallback storage starts i*mMaxFrames floats in, so with 2 channels and 512
// maximum frames the second channel starts at float 512. A host buffer smaller than frames*4 bytes
// fails the call and leaves mPrepared unchanged.
bool AUOutputElement::PrepareBuffers(AudioBufferList& hostList, UInt32 frames) {
    const UInt32 channels = NumberChannels();
    if (hostList.mNumberBuffers != channels || frames > mMaxFrames ||
        mListMemory.size() < AudioBufferListSize(channels))
        return false;
    auto& own = *reinterpret_cast<AudioBufferList*>(mListMemory.data());
    own.mNumberBuffers = channels;
    for (UInt32 i = 0; i < channels; ++i) {
        AudioBuffer& host = hostList.mBuffers[i];
        if (!host.mData)
            host.mData = mStorage.data() + static_cast<std::size_t>(i) * mMaxFrames;
        else if (host.mDataByteSize < frames * sizeof(float))
            return false;
        host.mNumberChannels = 1;
        host.mDataByteSize = frames * sizeof(float);
        own.mBuffers[i] = host;
    }
    mPrepared = true;
    return true;
}

void AUScope::Initialize(AUElementCreator* creator, AudioUnitScope scope, UInt32 count) {
    mCreator = creator;
    mScope = scope;
    SetNumberOfElements(count);
}

void AUScope::SetNumberOfElements(UInt32 count) {
    // Shrinking destroys the dropped elements through their unique_ptr. Growth keeps the existing
    // elements and asks the creator only for the new indices.
    if (count < mElements.size()) {
        mElements.resize(count);
        return;
    }
    mElements.reserve(count); // so that no element is made and then dropped by a failed growth
    for (UInt32 i = static_cast<UInt32>(mElements.size()); i < count; ++i)
        mElements.push_back(std::unique_ptr<AUElement>(mCreator->CreateElement(mScope, i)));
}
