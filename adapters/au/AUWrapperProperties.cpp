// AUWrapper's parameters, properties, latency and tail, and state.
#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "adapters/au/AUWrapper.h"
#include "adapters/au/AUWrapperElements.h"

// Declared only so that its address can be given to dladdr, which finds the module holding this
// code.
extern "C" ComponentResult QuarvexTinelEntry(ComponentParameters* params, void* storage);

namespace tinelo {

namespace {

CFStringRef pluginStateKey() {
    return CFSTR("PluginState");
}

// The folder of the module that holds this code: where the view factory lives.
std::string bundlePath() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&QuarvexTinelEntry), &info) || !info.dli_fname)
        return {};
    // Cutting at the last slash leaves the module's folder: "/x/y/Module" gives "/x/y", a name
    // with no slash gives ".", and a failed lookup gives an empty string.
    std::string path = info.dli_fname;
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

} // namespace

// ---- Parameters

OSStatus AUWrapper::GetParameterInfo(AudioUnitScope scope, AudioUnitParameterID id,
                                     AudioUnitParameterInfo& info) {
    // Only global parameters exist; ids above 0x7FFFFFFF would become negative when cast to the
    // instrument's int32 index. A null name from the instrument marks an index it does not have.
    if (scope != kAudioUnitScope_Global || id > 0x7FFFFFFF)
        return kAudioUnitErr_InvalidParameter;
    const char* name = plugin->getParameterName(static_cast<std::int32_t>(id));
    if (!name)
        return kAudioUnitErr_InvalidParameter;
    std::memset(&info, 0, sizeof info);
    // A constant string: the host is not asked to release it.
    info.cfNameString = CFSTR(name);
    // Every parameter is described as a plain value from 0 to 1. Its text comes through the
    // ParameterStringFromValue property, hence ValuesHaveStrings.
    info.unit = kAudioUnitParameterUnit_Generic;
    info.minValue = 0.0f;
    info.maxValue = 1.0f;
    info.defaultValue = 0.0f;
    info.flags = kAudioUnitParameterFlag_IsWritable | kAudioUnitParameterFlag_IsReadable |
                 kAudioUnitParameterFlag_HasCFNameString |
                 kAudioUnitParameterFlag_ValuesHaveStrings;
    return noErr;
}

OSStatus AUWrapper::GetParameter(AudioUnitParameterID id, AudioUnitScope scope,
                                 AudioUnitElement element, AudioUnitParameterValue& outValue) {
    if (scope != kAudioUnitScope_Global)
        return MusicDeviceBase::GetParameter(id, scope, element, outValue);
    // Global values come straight from the instrument; other scopes keep the values the kit
    // stores.
    outValue = plugin->getParameter(static_cast<std::int32_t>(id));
    return noErr;
}

OSStatus AUWrapper::SetParameter(AudioUnitParameterID id, AudioUnitScope scope,
                                 AudioUnitElement element, AudioUnitParameterValue value,
                                 UInt32 bufferOffsetInFrames) {
    if (scope != kAudioUnitScope_Global)
        return MusicDeviceBase::SetParameter(id, scope, element, value, bufferOffsetInFrames);
    // The host's own change: not reported back to it, also inside the user's gesture.
    const InsideHostCall::Mark hostCall(insideHostCall);
    // setParameter runs while the mark lives, so the mark has to be taken before this call.
    plugin->setParameter(static_cast<std::int32_t>(id), value);
    return noErr;
}

// ---- Latency and tail

Float64 AUWrapper::GetLatency() {
    // Latency in seconds is samples divided by the output rate: 512 samples at 48000 Hz is about
    // 0.0107 s. Before a rate is known the answer is 0.
    const Float64 rate = outputSampleRate();
    return rate > 0 ? plugin->getLatency() / rate : 0.0;
}

Float64 AUWrapper::GetTailTime() {
    const Float64 rate = outputSampleRate();
    // The tail also counts the latency: 512 latency samples plus 48000 tail samples at 48000 Hz
    // give about 1.0107 s.
    return rate > 0 ? (plugin->getLatency() + plugin->getTail()) / rate : 0.0;
}

UInt32 AUWrapper::SupportedNumChannels(const AUChannelInfo** outInfo) {
    // Hands out the wrapper's own table, which lives as long as the wrapper; the host reads
    // channelInfoCount entries from it.
    if (outInfo)
        *outInfo = channelInfos;
    return static_cast<UInt32>(channelInfoCount);
}

AUElement* AUWrapper::CreateElement(AudioUnitScope scope, AudioUnitElement element) {
    switch (scope) {
    // Both bus scopes get wrapper elements, so every bus the kit creates has names, layout tags
    // and format checks; the element number becomes the bus index.
    case kAudioUnitScope_Input: return new AUWrapperInputElement(this, element);
    case kAudioUnitScope_Output: return new AUWrapperOutputElement(this, element);
    default: return MusicDeviceBase::CreateElement(scope, element);
    }
}

// ---- Properties

OSStatus AUWrapper::GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope,
                                    AudioUnitElement element, UInt32& outDataSize,
                                    Boolean& outWritable) {
    // Sizes are given here for each global property that GetProperty answers itself; everything
    // else goes to the kit.
    if (scope == kAudioUnitScope_Global) {
        switch (id) {
        case kAudioUnitProperty_CocoaUI:
            outDataSize = sizeof(AudioUnitCocoaViewInfo);
            outWritable = true;
            return noErr;
        case kAudioUnitProperty_ParameterStringFromValue:
            outDataSize = sizeof(AudioUnitParameterStringFromValue);
            outWritable = false;
            return noErr;
        case kAudioUnitProperty_OfflineRender:
            outDataSize = sizeof(UInt32);
            outWritable = true;
            return noErr;
        case kAudioUnitProperty_ParameterValueFromString:
            outDataSize = sizeof(AudioUnitParameterValueFromString);
            outWritable = false;
            return noErr;
        case kMusicDeviceProperty_InstrumentCount:
            outDataSize = sizeof(UInt32);
            outWritable = false;
            return noErr;
        case kPropertyPluginInterface:
        case kPropertyWrapper:
            // The two private properties each carry one pointer.
            outDataSize = sizeof(void*);
            outWritable = false;
            return noErr;
        default: break;
        }
    }
    return MusicDeviceBase::GetPropertyInfo(id, scope, element, outDataSize, outWritable);
}

OSStatus AUWrapper::GetProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                                AudioUnitElement element, void* outData) {
    if (scope != kAudioUnitScope_Global)
        return MusicDeviceBase::GetProperty(id, scope, element, outData);
    switch (id) {
    case kAudioUnitProperty_CocoaUI: {
        auto& view = *static_cast<AudioUnitCocoaViewInfo*>(outData);
        CFStringRef path =
            CFStringCreateWithCString(nullptr, bundlePath().c_str(), kCFStringEncodingUTF8);
        view.mCocoaAUViewBundleLocation =
            CFURLCreateWithFileSystemPath(nullptr, path, kCFURLPOSIXPathStyle, true);
        if (path)
            CFRelease(path);
        view.mCocoaAUViewClass[0] = CFStringCreateWithCString(
            nullptr, "QuarvexTinelCocoaViewFactory", kCFStringEncodingASCII);
        return noErr; // the host releases both
    }
    case kAudioUnitProperty_ParameterStringFromValue: {
        auto& request = *static_cast<AudioUnitParameterStringFromValue*>(outData);
        const auto index = static_cast<std::int32_t>(request.inParamID);
        // No value means the current one.
        const float value = request.inValue ? *request.inValue : plugin->getParameter(index);
        char text[256] = {};
        plugin->getParameterDisplay(index, text, value);
        // The last byte is forced to zero, so an instrument that fills all 256 bytes still leaves
        // a terminated string.
        text[sizeof text - 1] = 0;
        request.outString = CFStringCreateWithCString(nullptr, text, kCFStringEncodingASCII);
        return noErr;
    }
    case kAudioUnitProperty_OfflineRender:
        *static_cast<UInt32*>(outData) = offlineRender;
        return noErr;
    case kAudioUnitProperty_ParameterValueFromString: {
        auto& request = *static_cast<AudioUnitParameterValueFromString*>(outData);
        if (!request.inString)
            return kAudioUnitErr_InvalidPropertyValue;
        // One byte per UTF-16 unit plus the terminator. CFStringGetCString fails on text that is
        // not ASCII, and the property then returns an error.
        std::vector<char> text(static_cast<std::size_t>(CFStringGetLength(request.inString)) + 1,
                               0);
        if (!CFStringGetCString(request.inString, text.data(), static_cast<CFIndex>(text.size()),
                                kCFStringEncodingASCII))
            return kAudioUnitErr_InvalidPropertyValue;
        const float value =
            plugin->parseParameter(static_cast<std::int32_t>(request.inParamID), text.data());
        // Written as !(value >= 0) so that both a negative result and a NaN are refused.
        if (!(value >= 0.0f))
            return kAudioUnitErr_InvalidPropertyValue;
        request.outValue = value;
        return noErr;
    }
    case kMusicDeviceProperty_InstrumentCount: *static_cast<UInt32*>(outData) = 1; return noErr;
    // Raw pointers: they stay valid only while this wrapper exists.
    case kPropertyPluginInterface: *static_cast<PluginInterface**>(outData) = plugin; return noErr;
    case kPropertyWrapper: *static_cast<AUWrapper**>(outData) = this; return noErr;
    default: return MusicDeviceBase::GetProperty(id, scope, element, outData);
    }
}

OSStatus AUWrapper::SetProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                                AudioUnitElement element, const void* inData, UInt32 inDataSize) {
    if (scope == kAudioUnitScope_Global && id == kAudioUnitProperty_OfflineRender) {
        if (inDataSize < sizeof(UInt32))
            return kAudioUnitErr_InvalidPropertyValue; // never read past the host's data
        std::memcpy(&offlineRender, inData, sizeof offlineRender);
        // The instrument switches mode, and listeners are told that latency changed so they read
        // it again.
        plugin->setOffline(offlineRender != 0);
        PropertyChanged(kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0);
        return noErr;
    }
    return MusicDeviceBase::SetProperty(id, scope, element, inData, inDataSize);
}

// ---- State: the instrument's blob under "PluginState" in the class information

OSStatus AUWrapper::SaveState(CFPropertyListRef* outData) {
    // The kit builds the class-information dictionary first; a failure there returns before the
    // instrument is asked for its state.
    const OSStatus status = MusicDeviceBase::SaveState(outData);
    if (status != noErr)
        return status;
    void* blob = nullptr;
    const std::int32_t size = plugin->getState(&blob);
    // A zero size or a null blob adds nothing. Whenever a blob was returned, even with size zero,
    // it goes back through freeState.
    if (size > 0 && blob) {
        CFDataRef data = CFDataCreate(nullptr, static_cast<const uint8_t*>(blob), size);
        // The dictionary is changed in place through the cast. It keeps its own reference to data,
        // so the one from CFDataCreate is released here.
        CFDictionarySetValue(
            const_cast<CFMutableDictionaryRef>(static_cast<CFDictionaryRef>(*outData)),
            pluginStateKey(), data);
        CFRelease(data);
    }
    if (blob)
        plugin->freeState(blob);
    return status;
}

OSStatus AUWrapper::RestoreState(CFPropertyListRef inData) {
    // The kit's own state is restored first; the instrument's blob is loaded only if that
    // succeeds.
    const OSStatus status = MusicDeviceBase::RestoreState(inData);
    if (status != noErr)
        return status;
    auto value = static_cast<CFDataRef>(
        CFDictionaryGetValue(static_cast<CFDictionaryRef>(inData), pluginStateKey()));
    // If the key is missing, its value is not data, or the data is empty, the instrument's state
    // is left as it was and the call still succeeds.
    if (value && CFGetTypeID(value) == CFDataGetTypeID() && CFDataGetLength(value) >= 1) {
        // The host's own state: its values are not reported back to it as changes, also
        // while the user holds a control.
        bool loaded = false;
        {
            // The mark is scoped to the inner block, so it ends right after setState and before
            // the result is checked.
            const InsideHostCall::Mark hostCall(insideHostCall);
            loaded = plugin->setState(CFDataGetBytePtr(value),
                                      static_cast<std::int32_t>(CFDataGetLength(value)));
        }
        // A state the instrument refuses is reported, not passed off as restored.
        if (!loaded)
            return kAudioUnitErr_InvalidPropertyValue;
    }
    return status;
}

} // namespace tinelo
