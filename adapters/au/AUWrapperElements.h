// The wrapper's bus elements: they name their bus, keep its layout tag and
// check formats and layouts against the configurations the instrument accepts.
#pragma once

#include "platform/au/AUScopeElement.h"

namespace tinelo {

class AUWrapper;

// Input and output elements differ only in their scope: input elements use a
// configuration's inMask and the prefix "In", output elements outMask and "Out".
template <class Base, bool IsInput>
class AUWrapperElement : public Base {
public:
    AUWrapperElement(AUWrapper* wrapper, UInt32 busIndex);

    OSStatus SetStreamFormat(const CAStreamBasicDescription& format) override;
    UInt32 GetChannelLayoutTags(AudioChannelLayoutTag* out) override;
    UInt32 GetAudioChannelLayout(AudioChannelLayout* out, Boolean& writable) override;
    OSStatus SetAudioChannelLayout(const AudioChannelLayout& layout) override;

    AudioChannelLayoutTag layoutTag() const { return channelLayout.mChannelLayoutTag; }

private:
    AUWrapper* wrapper;
    UInt32 busIndex;
    AudioChannelLayout channelLayout;
};

class AUWrapperInputElement : public AUWrapperElement<AUInputElement, true> {
public:
    using AUWrapperElement::AUWrapperElement;
};

class AUWrapperOutputElement : public AUWrapperElement<AUOutputElement, false> {
public:
    using AUWrapperElement::AUWrapperElement;
};

// The layout tag of a wrapper element, or kAudioChannelLayoutTag_Unknown for another element.
AudioChannelLayoutTag wrapperElementLayoutTag(const AUElement* element);

} // namespace tinelo
