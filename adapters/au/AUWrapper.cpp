// AUWrapper lifecycle: construction, host detection, the channel-configuration
// negotiation of Initialize, Reset, Cleanup and the edit callbacks.
#include "adapters/au/AUWrapper.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>

#include "adapters/au/AUOpenViews.h"
#include "adapters/au/AUWrapperElements.h"
#include "adapters/common/BufferFrames.h"
#include "platform/au/AudioUnitServices.h"

namespace tinelo {

namespace {

// The context is the wrapper passed as the last argument of each setHostCallback call in
// construct.
AUWrapper* wrapperOf(void* context) {
    return static_cast<AUWrapper*>(context);
}

// Compares byte by byte through tolower, so only ASCII letters fold and a non-ASCII byte matches
// only itself; text shorter than the word returns false without entering the loop.
bool containsIgnoringCase(const std::string& text, const char* word) {
    const std::size_t n = std::strlen(word);
    for (std::size_t at = 0; at + n <= text.size(); ++at) {
        std::size_t i = 0;
        while (i < n && std::tolower(static_cast<unsigned char>(text[at + i])) ==
                            std::tolower(static_cast<unsigned char>(word[i])))
            ++i;
        if (i == n)
            return true;
    }
    return false;
}

} // namespace

AUWrapper::AUWrapper(ComponentInstance instance) : MusicDeviceBase(instance, 0, 1, 0, 0) {
    // There is no application object to load on this platform: views need none.
    plugin = createPlugin();
    try {
        construct();
    } catch (...) {
        // The destructor does not run for a constructor that throws.
        plugin->release();
        plugin = nullptr;
        throw;
    }
}

void AUWrapper::construct() {
    // Set before detectHost and buildChannelConfigs: the Finale branch and the mask lists both
    // read it.
    hostKind = kAUHostOther;
    detectHost();
    buildChannelConfigs();
    setUpElements();
    // A negative parameter count from the instrument becomes 0 indexed parameters.
    Globals0()->UseIndexedParameters(static_cast<UInt32>(std::max(plugin->getNumParameters(), 0)));

    // Registered last, with this wrapper as context; from here on, the instrument's edits and
    // notices reach changeGesture and the guiDirty flag.
    plugin->setHostCallback(HOST_BEGIN_EDIT, auBeginEditCallback, this);
    plugin->setHostCallback(HOST_END_EDIT, auEndEditCallback, this);
    plugin->setHostCallback(HOST_PARAMETER_CHANGED, auParameterChangedCallback, this);
    plugin->setHostCallback(HOST_STATE_CHANGED, auStateChangedCallback, this);
    plugin->setHostCallback(HOST_GET_TIME_INFO, auTimeInfoCallback, this);
}

// Views hear of the deletion first, while the instrument still exists, so they close their editors
// before it is suspended and released.
AUWrapper::~AUWrapper() {
    notifyOpenCocoaViewsWrapperDeleted(this);
    plugin->suspend();
    plugin->release();
}

// Any failure here leaves hostKind at kAUHostOther and sends no host string.
void AUWrapper::detectHost() {
    ProcessSerialNumber psn;
    if (GetCurrentProcess(&psn) != noErr)
        return;
    CFStringRef copied = nullptr;
    if (CopyProcessName(&psn, &copied) != noErr || !copied)
        return;
    // Released on every way out, a failed allocation below included.
    const std::unique_ptr<const __CFString, void (*)(CFTypeRef)> held(copied, CFRelease);
    CFStringRef name = copied;

    // Fails for a name that is not plain ASCII or does not fit in 128 bytes; then the instrument
    // gets no "hoststr". The length sent includes the terminator.
    char ascii[128];
    if (CFStringGetCString(name, ascii, sizeof ascii, kCFStringEncodingASCII))
        plugin->extension("hoststr", ascii, static_cast<std::int32_t>(std::strlen(ascii) + 1),
                          EXT_READ);

    // The host names are searched whether or not the name is ASCII.
    std::string text(static_cast<std::size_t>(CFStringGetLength(name)) + 1, '\0');
    if (CFStringGetCString(name, text.data(), static_cast<CFIndex>(text.size()),
                           kCFStringEncodingUTF8)) {
        // Cuts the string at its terminator so the search never runs over trailing zero bytes.
        text.resize(std::strlen(text.c_str()));
        // Checked before Finale, so a name containing both words counts as Digital Performer.
        if (containsIgnoringCase(text, "Digital Performer"))
            hostKind = kAUHostDigitalPerformer;
        else if (containsIgnoringCase(text, "Finale"))
            hostKind = kAUHostFinale;
    }
}

// ---- Channel configurations

bool AUWrapper::hasChannelInfo(int in, int out) const {
    // Compares only channel counts, not masks.
    return std::any_of(channelInfos, channelInfos + channelInfoCount, [&](const AUChannelInfo& i) {
        return i.inChannels == in && i.outChannels == out;
    });
}

void AUWrapper::addChannelInfo(int in, int out) {
    // Silently drops pairs beyond kMaxChannelInfos and any pair already recorded.
    if (channelInfoCount < kMaxChannelInfos && !hasChannelInfo(in, out))
        channelInfos[channelInfoCount++] = {static_cast<SInt16>(in), static_cast<SInt16>(out)};
}

void AUWrapper::buildChannelConfigs() {
    const bool synth = plugin->isSynth();
    // Finale with a synth is offered only the instrument's current configuration, one config and
    // one count pair.
    if (hostKind == kAUHostFinale && synth) {
        SpeakerMask in = 0, out = 0;
        std::int32_t buses = 0;
        plugin->getChannelConfig(&in, &out, &buses);
        channelConfigs.push_back({in, out, buses});
        addChannelInfo(speakerMaskChannels(in), speakerMaskChannels(out));
        return;
    }

    const int firstIn = synth ? 0 : 1, lastIn = synth ? 0 : 8;
    // A synth probes input count 0 only (mask 0); an effect probes 1 to 8. The innermost loop
    // keeps buses times nOut at or below kMaxOutputBuses through integer division.
    for (int nIn = firstIn; nIn <= lastIn; ++nIn)
        for (int nOut = 1; nOut <= 8; ++nOut)
            for (SpeakerMask inMask : speakerMasksForChannels(hostKind, nIn))
                for (SpeakerMask outMask : speakerMasksForChannels(hostKind, nOut))
                    for (int buses = 1; buses <= kMaxOutputBuses / nOut; ++buses)
                        if (plugin->isChannelConfigSupported(inMask, outMask, buses)) {
                            // Every supported mask combination is kept, while several masks of one
                            // count collapse into a single count pair.
                            channelConfigs.push_back({inMask, outMask, buses});
                            addChannelInfo(nIn, nOut);
                        }

    // A mono input is later served by the instrument's stereo input.
    if (!synth && hasChannelInfo(2, 2)) {
        // The mono configs recorded here are input mask 4 with output mask 4 or 3, and they are
        // pushed only if the instrument accepts stereo in and out on one bus.
        if (!hasChannelInfo(1, 1)) {
            if (plugin->isChannelConfigSupported(SPEAKER_MASK_STEREO, SPEAKER_MASK_STEREO, 1))
                channelConfigs.push_back({4, 4, 1});
            addChannelInfo(1, 1);
        }
        if (!hasChannelInfo(1, 2)) {
            if (plugin->isChannelConfigSupported(SPEAKER_MASK_STEREO, SPEAKER_MASK_STEREO, 1))
                channelConfigs.push_back({4, 3, 1});
            addChannelInfo(1, 2);
        }
    }
}

// Creates the elements from the instrument's current configuration: input count is the side chains
// plus one main input when the input mask has channels, and output count is its bus count clamped
// to 0 to kMaxOutputBuses.
void AUWrapper::setUpElements() {
    CreateElements();
    SpeakerMask inMask = 0, outMask = 0;
    std::int32_t buses = 0;
    plugin->getChannelConfig(&inMask, &outMask, &buses);
    const int sideChains = std::max(plugin->getNumSideChainInputs(), 0);
    Inputs().SetNumberOfElements(
        static_cast<UInt32>(sideChains + (speakerMaskChannels(inMask) ? 1 : 0)));
    Outputs().SetNumberOfElements(static_cast<UInt32>(std::clamp(buses, 0, kMaxOutputBuses)));

    // Gives an element the channel count of the mask and the mask's main tag; an element the scope
    // lacks throws an OSStatus value.
    auto configure = [&](AUScope& scope, UInt32 index, SpeakerMask mask) {
        AUIOElement* element = scope.GetIOElement(index);
        if (!element)
            throw static_cast<OSStatus>(kAudioUnitErr_InvalidElement);
        CAStreamBasicDescription format = element->GetStreamFormat();
        format.ChangeNumberChannels(static_cast<UInt32>(speakerMaskChannels(mask)), false);
        element->SetStreamFormat(format);
        AudioChannelLayout layout{};
        layout.mChannelLayoutTag = layoutTagForMask(mask);
        element->SetAudioChannelLayout(layout);
    };
    // The main input sits at index 0 and side chains at 1 onward, the order Initialize checks.
    if (speakerMaskChannels(inMask))
        configure(Inputs(), 0, inMask);
    for (int i = 1; i <= sideChains; ++i)
        configure(Inputs(), static_cast<UInt32>(i), plugin->getSideChainSpeakerMask());
    // Every output bus gets the same mask.
    for (UInt32 i = 0; i < Outputs().GetNumberOfElements(); ++i)
        configure(Outputs(), i, outMask);
}

// ---- Initialize, Reset, Cleanup

AUIOElement& AUWrapper::outputElement(UInt32 index) {
    // Throws rather than returning null, so callers can hold a reference.
    AUIOElement* element = Outputs().GetIOElement(index);
    if (!element)
        throw static_cast<OSStatus>(kAudioUnitErr_InvalidElement);
    return *element;
}

Float64 AUWrapper::outputSampleRate() {
    return outputElement(0).GetStreamFormat().mSampleRate;
}

// Tells the host only when the instrument's latency differs from the last value reported.
void AUWrapper::checkLatency() {
    const std::int32_t latency = plugin->getLatency();
    if (latency != lastLatency) {
        lastLatency = latency;
        PropertyChanged(kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0);
    }
}

// Validates element counts, bus widths and formats, derives masks from the layout tags, falls back
// to a nearby configuration if needed, then configures and resumes the instrument.
OSStatus AUWrapper::Initialize() {
    MusicDeviceBase::Initialize();

    const UInt32 sideChains = static_cast<UInt32>(std::max(plugin->getNumSideChainInputs(), 0));
    // An effect may have one main input plus its side chains, a synth only side chains.
    if (Inputs().GetNumberOfElements() > (plugin->isSynth() ? 0u : 1u) + sideChains)
        return kAudioUnitErr_FormatNotSupported;

    AUIOElement& output0 = outputElement(0);
    for (UInt32 i = 0; i < Outputs().GetNumberOfElements(); ++i) {
        AUIOElement& output = outputElement(i);
        // The channel map covers 8 channels per bus; wider buses would be read
        // past it (and past the render buffers) when copied out.
        if (output.NumberChannels() > static_cast<UInt32>(kAUChannelMapSize))
            return kAudioUnitErr_FormatNotSupported;
        // Outside Digital Performer, every bus must have bus 0's format.
        if (hostKind != kAUHostDigitalPerformer && i > 0 &&
            !output.GetStreamFormat().IsEquivalent(output0.GetStreamFormat()))
            return kAudioUnitErr_FormatNotSupported;
    }

    SpeakerMask inMask = 0;
    if (Inputs().GetNumberOfElements() > 0) {
        AUIOElement* input0 = Inputs().GetIOElement(0);
        // The layout tag decides the mask; an unknown tag gives mask 0, whose 0 channels fail the
        // count check for any element that has channels.
        inMask = maskForLayoutTag(wrapperElementLayoutTag(input0));
        if (static_cast<UInt32>(speakerMaskChannels(inMask)) != input0->NumberChannels())
            return kAudioUnitErr_FormatNotSupported;
        for (UInt32 i = 1; i < Inputs().GetNumberOfElements(); ++i) {
            AUIOElement* sideChain = Inputs().GetIOElement(i);
            const SpeakerMask mask = maskForLayoutTag(wrapperElementLayoutTag(sideChain));
            if (static_cast<UInt32>(speakerMaskChannels(mask)) != sideChain->NumberChannels())
                return kAudioUnitErr_FormatNotSupported;
        }
    }

    SpeakerMask outMask = maskForLayoutTag(wrapperElementLayoutTag(&output0));
    if (static_cast<UInt32>(speakerMaskChannels(outMask)) != output0.NumberChannels())
        return kAudioUnitErr_FormatNotSupported;
    // Taken from bus 0's tag only.
    outputChannelMap = channelMapForLayoutTag(wrapperElementLayoutTag(&output0));

    std::int32_t numOutBuses = static_cast<std::int32_t>(Outputs().GetNumberOfElements());
    // Without an exact match, a mono single-bus input tries the instrument's stereo input;
    // otherwise the masks stay and the bus count is lowered.
    if (!plugin->isChannelConfigSupported(inMask, outMask, numOutBuses)) {
        const int outChannels = speakerMaskChannels(outMask);
        if (outChannels == 0)
            return kAudioUnitErr_FormatNotSupported;
        // Example: mono in, one bus, mono out runs the instrument as stereo in and stereo out;
        // mono in with a 6-channel out keeps the out mask and only the input becomes stereo.
        if (speakerMaskChannels(inMask) == 1 && numOutBuses == 1) {
            const SpeakerMask candidate = outChannels <= 2 ? SPEAKER_MASK_STEREO : outMask;
            if (!plugin->isChannelConfigSupported(SPEAKER_MASK_STEREO, candidate, 1))
                return kAudioUnitErr_FormatNotSupported;
            inMask = SPEAKER_MASK_STEREO;
            outMask = candidate;
        } else {
            // Searches down from the most buses of this width that fit; the count found goes only
            // to the instrument, and the element count stays as the host set it.
            std::int32_t buses = kMaxOutputBuses / outChannels;
            while (buses >= 1 && !plugin->isChannelConfigSupported(inMask, outMask, buses))
                --buses;
            if (buses < 1)
                return kAudioUnitErr_FormatNotSupported;
            numOutBuses = buses;
        }
    }

    // The configuration is set before rate and block size, and all three before resume.
    plugin->setChannelConfig(inMask, outMask, numOutBuses);
    plugin->setSampleRate(static_cast<float>(output0.GetStreamFormat().mSampleRate));
    plugin->setBlockSize(static_cast<std::int32_t>(GetMaxFramesPerSlice()));
    plugin->resume();

    // Synth buffers number the larger of the instrument's outputs and the total host channels,
    // each with the (clamped) maximum slice of zeroed frames; the rendered flags start cleared.
    if (plugin->isSynth()) {
        std::size_t total = 0;
        for (UInt32 i = 0; i < Outputs().GetNumberOfElements(); ++i)
            total += outputElement(i).NumberChannels();
        const std::size_t count = std::max<std::size_t>(
            static_cast<std::size_t>(std::max(plugin->getNumOutputs(), 0)), total);
        renderBuffers.assign(count, std::vector<float>(GetMaxFramesPerSlice(), 0.0f));
        std::fill(std::begin(busRendered), std::end(busRendered), false);
    }
    checkLatency();
    return noErr;
}

// Initialize sizes render buffers from GetMaxFramesPerSlice, so they follow this clamped value.
void AUWrapper::SetMaxFramesPerSlice(UInt32 frames) {
    // A host may announce any count; it reads back what it gets, and the kit refuses a slice
    // longer than that.
    MusicDeviceBase::SetMaxFramesPerSlice(
        std::min(frames, static_cast<UInt32>(kLongestBufferFrames)));
}

// Rate and block size are resent from output bus 0, and the instrument resumed, before its reset.
OSStatus AUWrapper::Reset(AudioUnitScope scope, AudioUnitElement element) {
    plugin->setSampleRate(static_cast<float>(outputSampleRate()));
    plugin->setBlockSize(static_cast<std::int32_t>(GetMaxFramesPerSlice()));
    plugin->resume();
    plugin->reset();
    if (plugin->isSynth())
        std::fill(std::begin(busRendered), std::end(busRendered), false);
    checkLatency();
    return MusicDeviceBase::Reset(scope, element);
}

// Cleanup does not suspend; only the destructor suspends the instrument.
void AUWrapper::Cleanup() {
    MusicDeviceBase::Cleanup();
    plugin->reset(); // the instrument stays active
}

// ---- Edit gestures and notifications from the instrument

void AUWrapper::sendParameterEvent(std::uint32_t eventType, std::int32_t index) {
    // The event names this unit, the parameter index, global scope and element 0.
    AudioUnitEvent event{};
    event.mEventType = static_cast<AudioUnitEventType>(eventType);
    event.mArgument = {GetComponentInstance(), static_cast<AudioUnitParameterID>(index),
                       kAudioUnitScope_Global, 0};
    AUEventListenerNotify(nullptr, nullptr, &event);
}

// The first 4 bytes of data are the parameter index. Missing or short data returns 0; an index
// outside 0 to kMaxGestures-1 returns 1 and sends nothing.
std::int32_t AUWrapper::changeGesture(const void* data, std::int32_t size, bool open) {
    if (!data || size < 4)
        return 0;
    std::int32_t index;
    std::memcpy(&index, data, 4);
    if (index < 0 || index >= kMaxGestures)
        return 1;
    // A second begin or an end without a begin sends nothing.
    const std::uint32_t bit = 1u << index;
    // The atomic operation returns the bits before the change, so only the call that actually
    // flips the bit sends an event, even when threads race. Example: index 3 is bit 8; a first
    // begin sees 0 and sends Begin, a repeat sees 8 and sends nothing.
    const std::uint32_t before = open ? openGestures.fetch_or(bit, std::memory_order_acq_rel)
                                      : openGestures.fetch_and(~bit, std::memory_order_acq_rel);
    if (((before & bit) != 0) != open)
        sendParameterEvent(open ? kAudioUnitEvent_BeginParameterChangeGesture
                                : kAudioUnitEvent_EndParameterChangeGesture,
                           index);
    return 1;
}

// Bounded like changeGesture, so an out-of-range index reads as closed.
bool AUWrapper::gestureOpen(std::int32_t index) const {
    return index >= 0 && index < kMaxGestures &&
           (openGestures.load(std::memory_order_acquire) & (1u << index)) != 0;
}

std::int32_t AUWrapper::auBeginEditCallback(PluginInterface*, void* context, const char*,
                                            void* data, std::int32_t size, std::int32_t) {
    return wrapperOf(context)->changeGesture(data, size, true);
}

std::int32_t AUWrapper::auEndEditCallback(PluginInterface*, void* context, const char*, void* data,
                                          std::int32_t size, std::int32_t) {
    return wrapperOf(context)->changeGesture(data, size, false);
}

std::int32_t AUWrapper::auParameterChangedCallback(PluginInterface*, void* context, const char*,
                                                   void* data, std::int32_t size, std::int32_t) {
    // Short or missing data returns 0; a negative index returns 1 without reporting or marking the
    // editor stale.
    if (!data || size < static_cast<std::int32_t>(sizeof(ParameterChange)))
        return 0;
    ParameterChange change;
    std::memcpy(&change, data, sizeof change);
    if (change.index < 0)
        return 1;
    // Value changes reach the host only inside an open gesture for that parameter.
    AUWrapper* wrapper = wrapperOf(context);
    // The host's own changes (its parameter calls, its state) are not reported back to it.
    if (wrapper->gestureOpen(change.index) && !wrapper->insideHostCall.onThisThread())
        wrapper->sendParameterEvent(kAudioUnitEvent_ParameterValueChange, change.index);
    // Set for every change; the Cocoa view clears it and forwards the values on its next step.
    wrapper->guiDirty.store(true, std::memory_order_release);
    return 1;
}

std::int32_t AUWrapper::auStateChangedCallback(PluginInterface*, void* context, const char*, void*,
                                               std::int32_t, std::int32_t) {
    // A state change only marks the editor stale; the host hears nothing.
    wrapperOf(context)->guiDirty.store(true, std::memory_order_release);
    return 1;
}

} // namespace tinelo
