// Elements (buses and the global element) and the scopes that hold them.
#pragma once

#include <memory>
#include <vector>

#include "platform/au/CAStreamBasicDescription.h"

class AUBase;
class AUElement;

// Makes the elements of a scope; AUBase answers it, units may override.
class AUElementCreator {
public:
    virtual ~AUElementCreator() = default;
    virtual AUElement* CreateElement(AudioUnitScope scope, AudioUnitElement element) = 0;
};

// One element: its name and its indexed parameter values.
class AUElement {
public:
    explicit AUElement(AUBase* audioUnit) : mAudioUnit(audioUnit) {}
    virtual ~AUElement();

    AUBase* GetAudioUnit() const { return mAudioUnit; }

    void UseIndexedParameters(UInt32 count) { mParameters.assign(count, 0.0f); }
    UInt32 GetNumberOfParameters() const { return static_cast<UInt32>(mParameters.size()); }
    // kAudioUnitErr_InvalidParameter for an index beyond the parameters.
    OSStatus GetParameter(AudioUnitParameterID id, AudioUnitParameterValue& value) const;
    OSStatus SetParameter(AudioUnitParameterID id, AudioUnitParameterValue value);

    // The element keeps its own reference to the name.
    void SetName(CFStringRef name);
    CFStringRef GetName() const { return mName; }

private:
    AUBase* mAudioUnit;
    std::vector<AudioUnitParameterValue> mParameters;
    CFStringRef mName = nullptr;
};

// A bus: an element with a stream format and a channel layout.
class AUIOElement : public AUElement {
public:
    explicit AUIOElement(AUBase* audioUnit);

    const CAStreamBasicDescription& GetStreamFormat() const { return mStreamFormat; }
    UInt32 NumberChannels() const { return mStreamFormat.NumberChannels(); }

    virtual OSStatus SetStreamFormat(const CAStreamBasicDescription& format);
    // Tags offered to the host; out may be NULL to count them.
    virtual UInt32 GetChannelLayoutTags(AudioChannelLayoutTag* out) { return 0; }
    // Size of the layout (0: none); out may be NULL to ask the size.
    virtual UInt32 GetAudioChannelLayout(AudioChannelLayout* out, Boolean& writable) {
        writable = false;
        return 0;
    }
    virtual OSStatus SetAudioChannelLayout(const AudioChannelLayout& layout) {
        return kAudioUnitErr_InvalidProperty;
    }

private:
    CAStreamBasicDescription mStreamFormat;
};

class AUInputElement : public AUIOElement {
public:
    using AUIOElement::AUIOElement;
};

// An output bus also owns the buffers it renders into when the host gives none.
class AUOutputElement : public AUIOElement {
public:
    using AUIOElement::AUIOElement;

    // The list of the render call in progress; throws the integer -1 outside one.
    AudioBufferList& GetBufferList();

    // Kit use: buffers for maxFrames frames, and the lists of one render call.
    void AllocateBuffers(UInt32 maxFrames);
    void ReleaseBuffers();
    // Points the element at the host's buffers, or fills in its own where the
    // host's are NULL. Returns false when the host's list does not fit the format.
    bool PrepareBuffers(AudioBufferList& hostList, UInt32 frames);
    void Unprepare() { mPrepared = false; }

private:
    std::vector<float> mStorage;
    std::vector<unsigned char> mListMemory;
    UInt32 mMaxFrames = 0;
    bool mPrepared = false;
};

class AUScope {
public:
    void Initialize(AUElementCreator* creator, AudioUnitScope scope, UInt32 count);
    void SetNumberOfElements(UInt32 count);
    UInt32 GetNumberOfElements() const { return static_cast<UInt32>(mElements.size()); }
    AUElement* GetElement(UInt32 index) const {
        return index < mElements.size() ? mElements[index].get() : nullptr;
    }
    AUIOElement* GetIOElement(UInt32 index) const {
        return dynamic_cast<AUIOElement*>(GetElement(index));
    }
    AudioUnitScope GetScope() const { return mScope; }

private:
    AUElementCreator* mCreator = nullptr;
    AudioUnitScope mScope = kAudioUnitScope_Global;
    std::vector<std::unique_ptr<AUElement>> mElements;
};
