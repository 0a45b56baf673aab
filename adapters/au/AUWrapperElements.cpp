/*
 * Bus elements for the wrapper's input and output scopes. Each element names its bus from its
 * channel count, keeps an AudioChannelLayout in which only the tag matters, and checks formats and
 * layouts against the wrapper's channel configurations. SetStreamFormat takes the tag from the
 * first configuration of the same width; failing that, it uses a default for the host kind and
 * reports the format unsupported. GetChannelLayoutTags offers the tags of every configuration.
 * SetAudioChannelLayout accepts only a configured mask of the current width.
 * wrapperElementLayoutTag reads the tag back from a generic element.
 */
#include "adapters/au/AUWrapperElements.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "adapters/au/AUWrapper.h"

namespace tinelo {

template <class Base, bool IsInput>
AUWrapperElement<Base, IsInput>::AUWrapperElement(AUWrapper* owner, UInt32 index)
    : Base(owner), wrapper(owner), busIndex(index) {
    // Zeroing clears the bitmap, description count and descriptions, so the tag is the only part
    // that carries meaning; it stays stereo until a format is set.
    std::memset(&channelLayout, 0, sizeof channelLayout);
    channelLayout.mChannelLayoutTag = kAudioChannelLayoutTag_Stereo;
}

template <class Base, bool IsInput>
OSStatus AUWrapperElement<Base, IsInput>::SetStreamFormat(const CAStreamBasicDescription& format) {
    Base::SetStreamFormat(format);
    // The count is read only after the base has stored the new format, so the name and tag follow
    // that format.
    const int n = static_cast<int>(this->NumberChannels());

    const char* prefix = IsInput ? "In" : "Out";
    const long long bus = busIndex;
    // Channels are numbered across buses of equal width: output bus 1 with 2 channels becomes "Out
    // 3/4", with 6 channels "Out 7-12", and mono input bus 2 becomes "In 3".
    char name[64];
    if (n == 1)
        std::snprintf(name, sizeof name, "%s %lld", prefix, bus + 1);
    else if (n == 2)
        std::snprintf(name, sizeof name, "%s %lld/%lld", prefix, 2 * bus + 1, 2 * bus + 2);
    else
        std::snprintf(name, sizeof name, "%s %lld-%lld", prefix, n * bus + 1, n * bus + n);
    if (CFStringRef text = CFStringCreateWithCString(nullptr, name, kCFStringEncodingASCII)) {
        this->SetName(text);
        CFRelease(text);
    }

    for (const AUWrapper::ChannelConfig& config : wrapper->getChannelConfigs()) {
        const SpeakerMask mask = IsInput ? config.inMask : config.outMask;
        // The first configuration whose mask has n channels decides the tag; later matches are not
        // looked at.
        if (speakerMaskChannels(mask) == n) {
            channelLayout.mChannelLayoutTag = layoutTagForMask(mask);
            return noErr;
        }
    }
    const auto masks = speakerMasksForChannels(wrapper->getHostKind(), n);
    channelLayout.mChannelLayoutTag =
        masks.empty() ? (kAudioChannelLayoutTag_Unknown | static_cast<UInt32>(n))
                      : layoutTagForMask(masks[0]);
    return kAudioUnitErr_FormatNotSupported; // the kit keeps the format; Initialize refuses it
}

template <class Base, bool IsInput>
UInt32 AUWrapperElement<Base, IsInput>::GetChannelLayoutTags(AudioChannelLayoutTag* out) {
    std::vector<AudioChannelLayoutTag> tags;
    for (const AUWrapper::ChannelConfig& config : wrapper->getChannelConfigs())
        for (AudioChannelLayoutTag tag :
             layoutTagsForMask(wrapper->getHostKind(), IsInput ? config.inMask : config.outMask))
            if (tags.size() < 256 && std::find(tags.begin(), tags.end(), tag) == tags.end())
                tags.push_back(tag);
    if (out && !tags.empty())
        std::copy(tags.begin(), tags.end(), out);
    return static_cast<UInt32>(tags.size());
}

template <class Base, bool IsInput>
UInt32 AUWrapperElement<Base, IsInput>::GetAudioChannelLayout(AudioChannelLayout* out,
                                                              Boolean& writable) {
    if (out)
        std::memcpy(out, &channelLayout, sizeof channelLayout);
    writable = true;
    return sizeof channelLayout;
}

template <class Base, bool IsInput>
OSStatus AUWrapperElement<Base, IsInput>::SetAudioChannelLayout(const AudioChannelLayout& layout) {
    const SpeakerMask mask = maskForLayoutTag(layout.mChannelLayoutTag);
    // A layout is accepted only if its mask has exactly as many channels as the current format and
    // some configuration uses that same mask for this scope.
    if (speakerMaskChannels(mask) != static_cast<int>(this->NumberChannels()))
        return kAudioUnitErr_FormatNotSupported;
    const auto& configs = wrapper->getChannelConfigs();
    const bool used =
        std::any_of(configs.begin(), configs.end(), [&](const AUWrapper::ChannelConfig& c) {
            return (IsInput ? c.inMask : c.outMask) == mask;
        });
    if (!used)
        return kAudioUnitErr_FormatNotSupported;
    channelLayout.mChannelLayoutTag =
        layout.mChannelLayoutTag; // bitmap and descriptions are not kept
    return noErr;
}

// The member templates are defined in this file, so these explicit instantiations are what give
// the input and output element classes their code.
template class AUWrapperElement<AUInputElement, true>;
template class AUWrapperElement<AUOutputElement, false>;

AudioChannelLayoutTag wrapperElementLayoutTag(const AUElement* element) {
    // dynamic_cast yields null for elements of any other class, and those fall through to Unknown.
    if (auto* in = dynamic_cast<const AUWrapperInputElement*>(element))
        return in->layoutTag();
    if (auto* out = dynamic_cast<const AUWrapperOutputElement*>(element))
        return out->layoutTag();
    return kAudioChannelLayoutTag_Unknown;
}

} // namespace tinelo
