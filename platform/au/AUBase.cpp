/*
 * Implements the shared Audio Unit base. Three scopes (global, input, output) get their elements
 * once, through CreateElements. Lifecycle entry points wrap the unit's virtual Initialize,
 * Cleanup, Reset and RenderBus. Property dispatch answers the standard properties itself and hands
 * any other id to the unit's GetPropertyInfo, GetProperty and SetProperty. DispatchGetProperty
 * always runs DispatchGetPropertyInfo first, so its fetch cases can rely on that step's scope,
 * element and size checks. Saved state is a dictionary whose "data" entry packs the global
 * element's parameters as id/value pairs, and successful property writes notify listeners through
 * PropertyChanged.
 */
#include "platform/au/AUBase.h"

#include <algorithm>
#include <cstring>

namespace {

// Parameters of the class-information dictionary's "data" entry: id then
// value, 32-bit little-endian pairs.
CFDataRef packGlobalParameters(const AUElement& global) {
    // Grows by 8 bytes per parameter, so 3 parameters give 24 bytes, and no parameters give a data
    // object of length 0.
    std::vector<uint8_t> bytes;
    // Parameter ids are taken as dense from 0 to count-1, the same numbering the ParameterList
    // property reports.
    for (UInt32 id = 0; id < global.GetNumberOfParameters(); ++id) {
        // Starts at 0, so if GetParameter does not write it, the pair stores a value of 0.
        AudioUnitParameterValue value = 0;
        global.GetParameter(id, value);
        uint32_t words[2] = {id, 0};
        // Copies the float's bit pattern rather than converting it numerically; 1.0f becomes the
        // word 0x3F800000.
        std::memcpy(&words[1], &value, 4);
        // Each word is written least significant byte first (id 2 gives 02 00 00 00), so the
        // layout does not depend on host byte order.
        for (uint32_t w : words)
            for (int b = 0; b < 4; ++b)
                bytes.push_back(static_cast<uint8_t>(w >> (8 * b)));
    }
    // The returned object is owned by the caller; SaveState releases its reference once the
    // dictionary holds it.
    return CFDataCreate(nullptr, bytes.data(), static_cast<CFIndex>(bytes.size()));
}

// The top byte is widened to uint32_t before the 24-bit shift, so a byte of 0x80 or more does not
// overflow a signed int.
uint32_t readWord(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}

void unpackGlobalParameters(AUElement& global, CFDataRef data) {
    const CFIndex length = CFDataGetLength(data);
    const uint8_t* bytes = CFDataGetBytePtr(data);
    // Only whole 8-byte pairs are read: a length of 20 yields two pairs and ignores the last 4
    // bytes. Pairs are applied in order, so a repeated id ends with its last value.
    for (CFIndex at = 0; at + 8 <= length; at += 8) {
        const uint32_t id = readWord(bytes + at);
        const uint32_t bits = readWord(bytes + at + 4);
        AudioUnitParameterValue value;
        // Reinterprets the stored bits as a float, the inverse of the memcpy in
        // packGlobalParameters.
        std::memcpy(&value, &bits, 4);
        global.SetParameter(id, value); // unknown ids are refused by the element
    }
}

void setNumber(CFMutableDictionaryRef dict, const char* key, SInt32 value) {
    // The dictionary's value callbacks retain the number, so the release below balances only this
    // create.
    CFNumberRef number = CFNumberCreate(nullptr, kCFNumberSInt32Type, &value);
    CFDictionarySetValue(dict, CFSTR(key), number);
    CFRelease(number);
}

} // namespace

// Only the element counts are stored here; the scopes stay empty until CreateElements runs from
// PostConstructor. The group count is ignored.
AUBase::AUBase(ComponentInstance instance, UInt32 numInputElements, UInt32 numOutputElements,
               UInt32)
    : ComponentBase(instance), mInitialInputs(numInputElements),
      mInitialOutputs(numOutputElements) {}

AUBase::~AUBase() = default;

void AUBase::CreateElements() {
    // The flag makes repeated calls no-ops, so scopes that already hold elements are not
    // initialized a second time.
    if (mElementsCreated)
        return;
    mElementsCreated = true;
    // The global scope always gets exactly one element, which Globals0 and the saved-state code
    // rely on.
    mGlobal.Initialize(this, kAudioUnitScope_Global, 1);
    mInputs.Initialize(this, kAudioUnitScope_Input, mInitialInputs);
    mOutputs.Initialize(this, kAudioUnitScope_Output, mInitialOutputs);
}

AUElement* AUBase::CreateElement(AudioUnitScope scope, AudioUnitElement) {
    switch (scope) {
    // Input and output scopes get the I/O subclasses so the dynamic_casts in GetInput and
    // GetOutput succeed; any other scope gets a plain AUElement.
    case kAudioUnitScope_Input: return new AUInputElement(this);
    case kAudioUnitScope_Output: return new AUOutputElement(this);
    default: return new AUElement(this);
    }
}

AUScope* AUBase::GetScope(AudioUnitScope scope) {
    switch (scope) {
    case kAudioUnitScope_Global: return &mGlobal;
    case kAudioUnitScope_Input: return &mInputs;
    case kAudioUnitScope_Output: return &mOutputs;
    // Unknown scopes give null, which the callers turn into InvalidScope or InvalidElement.
    default: return nullptr;
    }
}

AUElement* AUBase::GetElement(AudioUnitScope scope, AudioUnitElement element) {
    AUScope* s = GetScope(scope);
    return s ? s->GetElement(element) : nullptr;
}

AUIOElement* AUBase::GetIOElement(AudioUnitScope scope, AudioUnitElement element) {
    AUScope* s = GetScope(scope);
    // The global scope has no I/O elements, so it is refused before the scope is asked.
    return s && scope != kAudioUnitScope_Global ? s->GetIOElement(element) : nullptr;
}

void AUBase::PropertyChanged(AudioUnitPropertyID id, AudioUnitScope scope,
                             AudioUnitElement element) {
    const std::vector<Listener> listeners = mListeners; // a listener may remove itself
    // Because the loop runs over a copy, listeners added during a callback are not called until
    // the next change.
    for (const Listener& l : listeners)
        if (l.id == id)
            l.proc(l.refCon, GetComponentInstance(), id, scope, element);
}

OSStatus AUBase::AddPropertyListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc,
                                     void* refCon) {
    if (!proc)
        return paramErr;
    // The same proc and id may be registered more than once and will then be called once per
    // registration.
    mListeners.push_back({id, proc, refCon});
    return noErr;
}

OSStatus AUBase::RemovePropertyListener(AudioUnitPropertyID id,
                                        AudioUnitPropertyListenerProc proc) {
    // Removes every entry with this id and proc whatever its refCon; a pair that was never added
    // still returns noErr.
    std::erase_if(mListeners, [&](const Listener& l) { return l.id == id && l.proc == proc; });
    return noErr;
}

// ---- Lifecycle

OSStatus AUBase::DoInitialize() {
    // A second initialize returns noErr without calling the unit's Initialize again.
    if (mInitialized)
        return noErr;
    // The unit initializes before buffers exist; if it fails, no buffers are allocated and the
    // unit stays uninitialized.
    const OSStatus status = Initialize();
    if (status != noErr)
        return status;
    // Output buffers are sized from the current mMaxFramesPerSlice, which is why that property is
    // refused while initialized. Outputs that are not AUOutputElement are skipped.
    for (UInt32 i = 0; i < mOutputs.GetNumberOfElements(); ++i)
        if (AUOutputElement* out = GetOutput(i))
            out->AllocateBuffers(mMaxFramesPerSlice);
    mInitialized = true;
    return noErr;
}

void AUBase::DoCleanup() {
    if (!mInitialized)
        return;
    // The unit's Cleanup runs while its output buffers still exist; they are released only
    // afterwards.
    Cleanup();
    for (UInt32 i = 0; i < mOutputs.GetNumberOfElements(); ++i)
        if (AUOutputElement* out = GetOutput(i))
            out->ReleaseBuffers();
    mInitialized = false;
}

OSStatus AUBase::Reset(AudioUnitScope, AudioUnitElement) {
    // A negative sample time marks that nothing has been rendered since construction or the last
    // reset.
    mLastRenderTime = -1.0;
    return noErr;
}

OSStatus AUBase::DoReset(AudioUnitScope scope, AudioUnitElement element) {
    return Reset(scope, element);
}

OSStatus AUBase::DoRender(AudioUnitRenderActionFlags& ioActionFlags,
                          const AudioTimeStamp& inTimeStamp, UInt32 inBusNumber,
                          UInt32 inNumberFrames, AudioBufferList& ioData) {
    // Checks run in order: initialized, frame count within the buffers sized at DoInitialize, bus
    // present, buffers prepared. With a maximum of 1156, a 2048-frame request is refused.
    if (!mInitialized)
        return kAudioUnitErr_Uninitialized;
    if (inNumberFrames > mMaxFramesPerSlice)
        return kAudioUnitErr_TooManyFramesToProcess;
    AUOutputElement* output = GetOutput(inBusNumber);
    if (!output)
        return kAudioUnitErr_InvalidElement;
    // A failed prepare returns before the guard below exists, so Unprepare runs only after a
    // successful PrepareBuffers.
    if (!output->PrepareBuffers(ioData, inNumberFrames))
        return paramErr;

    // The element's list is valid for this call only, also when the unit throws.
    struct Unprepare {
        AUOutputElement* element;
        ~Unprepare() { element->Unprepare(); }
    } unprepare{output};

    // The time stamp is recorded before the unit renders, so it is kept even when RenderBus
    // returns an error.
    mLastRenderTime = inTimeStamp.mSampleTime;
    return RenderBus(ioActionFlags, inTimeStamp, inBusNumber, inNumberFrames);
}

// ---- Parameters

OSStatus AUBase::GetParameter(AudioUnitParameterID id, AudioUnitScope scope,
                              AudioUnitElement element, AudioUnitParameterValue& outValue) {
    AUElement* e = GetElement(scope, element);
    // A bad scope or element gives InvalidElement here; checking the parameter id is left to the
    // element.
    return e ? e->GetParameter(id, outValue) : kAudioUnitErr_InvalidElement;
}

OSStatus AUBase::SetParameter(AudioUnitParameterID id, AudioUnitScope scope,
                              AudioUnitElement element, AudioUnitParameterValue value, UInt32) {
    // The buffer offset is ignored and the value is applied at once.
    AUElement* e = GetElement(scope, element);
    return e ? e->SetParameter(id, value) : kAudioUnitErr_InvalidElement;
}

// ---- State

OSStatus AUBase::SaveState(CFPropertyListRef* outData) {
    if (!outData)
        return paramErr;
    const ComponentDescription& desc = GetComponentDescription();
    // Created with CF type callbacks so the dictionary retains its keys and values; the +1
    // reference passes to the caller through outData.
    CFMutableDictionaryRef dict = CFDictionaryCreateMutable(
        nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    setNumber(dict, "version", 0);
    // Four-character codes are stored as signed 32-bit numbers; the cast keeps their bits.
    setNumber(dict, "type", static_cast<SInt32>(desc.componentType));
    setNumber(dict, "subtype", static_cast<SInt32>(desc.componentSubType));
    setNumber(dict, "manufacturer", static_cast<SInt32>(desc.componentManufacturer));
    // Only the global element's parameters are saved; input and output elements' parameters are
    // not part of the state.
    CFDataRef data = packGlobalParameters(*Globals0());
    CFDictionarySetValue(dict, CFSTR("data"), data);
    CFRelease(data);
    CFDictionarySetValue(dict, CFSTR("name"), CFSTR("Untitled"));
    *outData = dict;
    return noErr;
}

OSStatus AUBase::RestoreState(CFPropertyListRef inData) {
    // A null or non-dictionary value is refused before any key is read.
    if (!inData || CFGetTypeID(inData) != CFDictionaryGetTypeID())
        return kAudioUnitErr_InvalidPropertyValue;
    auto dict = static_cast<CFDictionaryRef>(inData);
    auto version = static_cast<CFNumberRef>(CFDictionaryGetValue(dict, CFSTR("version")));
    SInt32 v = 0;
    // A missing version is accepted; a present one must read as a 32-bit integer equal to 0.
    if (version && (!CFNumberGetValue(version, kCFNumberSInt32Type, &v) || v != 0))
        return kAudioUnitErr_InvalidPropertyValue;
    auto data = static_cast<CFDataRef>(CFDictionaryGetValue(dict, CFSTR("data")));
    // A missing or non-data "data" entry leaves the parameters unchanged and still returns noErr.
    // The type, subtype, manufacturer and name entries are not checked.
    if (data && CFGetTypeID(data) == CFDataGetTypeID())
        unpackGlobalParameters(*Globals0(), data);
    return noErr;
}

// ---- Properties

bool AUBase::ValidFormat(const AudioStreamBasicDescription& f) const {
    // Accepts only non-interleaved 32-bit float linear PCM with 1 to 1024 channels and a positive
    // sample rate; interleaved stereo float, for example, is refused.
    return f.mFormatID == kAudioFormatLinearPCM && (f.mFormatFlags & kAudioFormatFlagIsFloat) &&
           (f.mFormatFlags & kAudioFormatFlagIsNonInterleaved) && f.mBitsPerChannel == 32 &&
           f.mChannelsPerFrame >= 1 && f.mChannelsPerFrame <= 1024 && f.mSampleRate > 0;
}

OSStatus AUBase::GetPropertyInfo(AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, UInt32&,
                                 Boolean&) {
    return kAudioUnitErr_InvalidProperty;
}

OSStatus AUBase::GetProperty(AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, void*) {
    return kAudioUnitErr_InvalidProperty;
}

OSStatus AUBase::SetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                             const void*, UInt32) {
    UInt32 size = 0;
    Boolean writable = false;
    // If the unit reports the property as read-only, the answer is PropertyNotWritable; anything
    // else, including a property the unit calls writable, ends as InvalidProperty.
    if (GetPropertyInfo(id, scope, element, size, writable) == noErr && !writable)
        return kAudioUnitErr_PropertyNotWritable;
    return kAudioUnitErr_InvalidProperty;
}

OSStatus AUBase::DispatchGetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope,
                                         AudioUnitElement element, UInt32* outDataSize,
                                         Boolean* outWritable) {
    UInt32 size = 0;
    Boolean writable = false;
    OSStatus status = noErr;
    // Selects the error code: a missing element in an I/O scope is InvalidElement, while any other
    // scope, which has no I/O elements, is InvalidScope.
    const bool io = scope == kAudioUnitScope_Input || scope == kAudioUnitScope_Output;

    switch (id) {
    case kAudioUnitProperty_ClassInfo:
        if (scope != kAudioUnitScope_Global)
            return kAudioUnitErr_InvalidScope;
        // The property's value is a reference to a CF object, so its size is that of one pointer.
        size = sizeof(CFPropertyListRef);
        writable = true;
        break;
    case kAudioUnitProperty_ParameterList: {
        AUScope* s = GetScope(scope);
        if (!s)
            return kAudioUnitErr_InvalidScope;
        AUElement* e = s->GetElement(element);
        // A missing element gives size 0 instead of an error, so its parameter list reads as
        // empty.
        size = e ? e->GetNumberOfParameters() * sizeof(AudioUnitParameterID) : 0;
        break;
    }
    // Accepted for any scope and element here; whether the parameter exists is decided by
    // GetParameterInfo during the fetch.
    case kAudioUnitProperty_ParameterInfo: size = sizeof(AudioUnitParameterInfo); break;
    case kAudioUnitProperty_StreamFormat:
        if (!GetIOElement(scope, element))
            return io ? kAudioUnitErr_InvalidElement : kAudioUnitErr_InvalidScope;
        size = sizeof(AudioStreamBasicDescription);
        writable = StreamFormatWritable(scope, element);
        break;
    case kAudioUnitProperty_ElementCount:
        if (!GetScope(scope))
            return kAudioUnitErr_InvalidScope;
        size = sizeof(UInt32);
        // Writable only for input and output scopes before initialization, matching the checks in
        // DispatchSetProperty.
        writable = scope != kAudioUnitScope_Global && !IsInitialized();
        break;
    case kAudioUnitProperty_Latency:
        if (scope != kAudioUnitScope_Global)
            return kAudioUnitErr_InvalidScope;
        size = sizeof(Float64);
        break;
    case kAudioUnitProperty_SupportedNumChannels:
        // The first call only asks whether any channel configurations exist; 0 hides the property.
        if (SupportedNumChannels(nullptr) == 0)
            return kAudioUnitErr_InvalidProperty;
        size = SupportedNumChannels(nullptr) * sizeof(AUChannelInfo);
        break;
    case kAudioUnitProperty_MaximumFramesPerSlice:
        size = sizeof(UInt32);
        writable = true;
        break;
    case kAudioUnitProperty_ParameterValueStrings:
        // Called with a null array to ask whether strings exist without building them.
        status = GetParameterValueStrings(scope, element, nullptr);
        if (status != noErr)
            return status;
        size = sizeof(CFArrayRef);
        break;
    case kAudioUnitProperty_AudioChannelLayout: {
        AUIOElement* e = GetIOElement(scope, element);
        if (!e)
            return io ? kAudioUnitErr_InvalidElement : kAudioUnitErr_InvalidScope;
        // With a null buffer the element returns the size it needs and sets writable; a size of 0
        // means it has no layout.
        size = e->GetAudioChannelLayout(nullptr, writable);
        if (size == 0)
            return kAudioUnitErr_InvalidProperty;
        break;
    }
    case kAudioUnitProperty_TailTime:
        if (!SupportsTail())
            return kAudioUnitErr_InvalidProperty;
        size = sizeof(Float64);
        break;
    case kAudioUnitProperty_HostCallbacks:
        size = sizeof(HostCallbackInfo);
        writable = true;
        break;
    case kAudioUnitProperty_ElementName:
        if (!GetElement(scope, element))
            return kAudioUnitErr_InvalidElement;
        size = sizeof(CFStringRef);
        break;
    case kAudioUnitProperty_SupportedChannelLayoutTags: {
        AUIOElement* e = GetIOElement(scope, element);
        if (!e)
            return io ? kAudioUnitErr_InvalidElement : kAudioUnitErr_InvalidScope;
        size = e->GetChannelLayoutTags(nullptr) * sizeof(AudioChannelLayoutTag);
        if (size == 0)
            return kAudioUnitErr_InvalidProperty;
        break;
    }
    default:
        // Ids the base does not know are answered by the unit's GetPropertyInfo.
        status = GetPropertyInfo(id, scope, element, size, writable);
        if (status != noErr)
            return status;
    }
    // Both out pointers are optional, so a caller may ask only for the size or only for
    // writability.
    if (outDataSize)
        *outDataSize = size;
    if (outWritable)
        *outWritable = writable;
    return noErr;
}

OSStatus AUBase::DispatchGetProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                                     AudioUnitElement element, void* outData, UInt32* ioDataSize) {
    UInt32 size = 0;
    Boolean writable = false;
    // Runs the info step first to validate scope and element and learn the size, which lets the
    // cases below use GetIOElement, GetScope and GetElement without null checks.
    OSStatus status = DispatchGetPropertyInfo(id, scope, element, &size, &writable);
    if (status != noErr)
        return status;
    // A buffer smaller than the property is refused, while a larger one is fine: a 4-byte buffer
    // for the 8-byte Latency gives paramErr.
    if (!outData || !ioDataSize || *ioDataSize < size)
        return paramErr;

    switch (id) {
    case kAudioUnitProperty_ClassInfo:
        status = SaveState(static_cast<CFPropertyListRef*>(outData));
        break;
    case kAudioUnitProperty_ParameterList: {
        auto* ids = static_cast<AudioUnitParameterID*>(outData);
        // Reports ids 0 to n-1, the same dense numbering packGlobalParameters assumes.
        for (UInt32 i = 0; i < size / sizeof(AudioUnitParameterID); ++i)
            ids[i] = i;
        break;
    }
    case kAudioUnitProperty_ParameterInfo: {
        auto* info = static_cast<AudioUnitParameterInfo*>(outData);
        // Zeroed first so any field the unit leaves unset reads as 0.
        std::memset(info, 0, sizeof *info);
        status = GetParameterInfo(scope, element, *info);
        break;
    }
    case kAudioUnitProperty_StreamFormat:
        *static_cast<AudioStreamBasicDescription*>(outData) =
            GetIOElement(scope, element)->GetStreamFormat();
        break;
    case kAudioUnitProperty_ElementCount:
        *static_cast<UInt32*>(outData) = GetScope(scope)->GetNumberOfElements();
        break;
    case kAudioUnitProperty_Latency: *static_cast<Float64*>(outData) = GetLatency(); break;
    case kAudioUnitProperty_SupportedNumChannels: {
        const AUChannelInfo* infos = nullptr;
        const UInt32 count = SupportedNumChannels(&infos);
        std::memcpy(outData, infos, count * sizeof(AUChannelInfo));
        // The size is recomputed from the count actually fetched.
        size = count * sizeof(AUChannelInfo);
        break;
    }
    case kAudioUnitProperty_MaximumFramesPerSlice:
        *static_cast<UInt32*>(outData) = mMaxFramesPerSlice;
        break;
    case kAudioUnitProperty_ParameterValueStrings:
        status = GetParameterValueStrings(scope, element, static_cast<CFArrayRef*>(outData));
        break;
    case kAudioUnitProperty_AudioChannelLayout:
        // The size becomes the number of bytes the element actually wrote.
        size = GetIOElement(scope, element)
                   ->GetAudioChannelLayout(static_cast<AudioChannelLayout*>(outData), writable);
        break;
    case kAudioUnitProperty_TailTime: *static_cast<Float64*>(outData) = GetTailTime(); break;
    case kAudioUnitProperty_HostCallbacks:
        std::memcpy(outData, &mHostCallbackInfo, sizeof mHostCallbackInfo);
        break;
    case kAudioUnitProperty_ElementName: {
        CFStringRef name = GetElement(scope, element)->GetName();
        *static_cast<CFStringRef*>(outData) =
            name ? static_cast<CFStringRef>(CFRetain(name)) : nullptr;
        break;
    }
    case kAudioUnitProperty_SupportedChannelLayoutTags:
        size = GetIOElement(scope, element)
                   ->GetChannelLayoutTags(static_cast<AudioChannelLayoutTag*>(outData)) *
               sizeof(AudioChannelLayoutTag);
        break;
    default: status = GetProperty(id, scope, element, outData);
    }
    // ioDataSize is updated only on success; on failure the caller's value is left as it was.
    if (status == noErr)
        *ioDataSize = size;
    return status;
}

OSStatus AUBase::DispatchSetProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                                     AudioUnitElement element, const void* inData,
                                     UInt32 inDataSize) {
    // Null data is refused for every property, before any case is examined.
    if (!inData)
        return paramErr;
    switch (id) {
    case kAudioUnitProperty_ClassInfo: {
        if (inDataSize < sizeof(CFPropertyListRef))
            return paramErr;
        const OSStatus status = RestoreState(*static_cast<const CFPropertyListRef*>(inData));
        // Listeners hear of a restore only when it succeeds, with the caller's scope and element.
        if (status == noErr)
            PropertyChanged(kAudioUnitProperty_ClassInfo, scope, element);
        return status;
    }
    case kAudioUnitProperty_StreamFormat: {
        AUIOElement* e = GetIOElement(scope, element);
        if (!e)
            return kAudioUnitErr_InvalidElement;
        if (inDataSize < sizeof(AudioStreamBasicDescription))
            return paramErr;
        CAStreamBasicDescription format(*static_cast<const AudioStreamBasicDescription*>(inData));
        if (!ValidFormat(format))
            return kAudioUnitErr_FormatNotSupported;
        // Setting the current format again returns noErr without notifying anyone, even on an
        // initialized unit; only an actual change is subject to the writability check below.
        if (format == e->GetStreamFormat())
            return noErr;
        if (!StreamFormatWritable(scope, element))
            return kAudioUnitErr_Initialized;
        e->SetStreamFormat(format); // a unit's refusal shows at Initialize
        PropertyChanged(kAudioUnitProperty_StreamFormat, scope, element);
        return noErr;
    }
    case kAudioUnitProperty_ElementCount: {
        AUScope* s = GetScope(scope);
        if (!s || scope == kAudioUnitScope_Global)
            return kAudioUnitErr_InvalidScope;
        if (IsInitialized())
            return kAudioUnitErr_Initialized;
        // Counts above 1024 are refused, but 0 is accepted.
        if (inDataSize < sizeof(UInt32) || *static_cast<const UInt32*>(inData) > 1024)
            return kAudioUnitErr_InvalidPropertyValue;
        s->SetNumberOfElements(*static_cast<const UInt32*>(inData));
        PropertyChanged(kAudioUnitProperty_ElementCount, scope, element);
        return noErr;
    }
    case kAudioUnitProperty_MaximumFramesPerSlice:
        if (IsInitialized())
            return kAudioUnitErr_Initialized;
        if (inDataSize < sizeof(UInt32) || *static_cast<const UInt32*>(inData) == 0)
            return kAudioUnitErr_InvalidPropertyValue;
        // Goes through the virtual setter so the unit can hold the value lower; listeners then
        // read back the value actually kept.
        SetMaxFramesPerSlice(*static_cast<const UInt32*>(inData));
        PropertyChanged(kAudioUnitProperty_MaximumFramesPerSlice, scope, element);
        return noErr;
    case kAudioUnitProperty_AudioChannelLayout: {
        AUIOElement* e = GetIOElement(scope, element);
        if (!e)
            return kAudioUnitErr_InvalidElement;
        // Only the fixed part of the layout, before mChannelDescriptions, is required by this size
        // check.
        if (inDataSize < offsetof(AudioChannelLayout, mChannelDescriptions))
            return paramErr;
        const OSStatus status =
            e->SetAudioChannelLayout(*static_cast<const AudioChannelLayout*>(inData));
        if (status == noErr)
            PropertyChanged(kAudioUnitProperty_AudioChannelLayout, scope, element);
        return status;
    }
    case kAudioUnitProperty_HostCallbacks:
        // Zeroing first means short data leaves the remaining fields zero, while data longer than
        // the structure is cut off. No listeners are told.
        std::memset(&mHostCallbackInfo, 0, sizeof mHostCallbackInfo);
        std::memcpy(&mHostCallbackInfo, inData,
                    std::min<std::size_t>(inDataSize, sizeof mHostCallbackInfo));
        return noErr;
    case kAudioUnitProperty_ParameterList:
    case kAudioUnitProperty_ParameterInfo:
    case kAudioUnitProperty_Latency:
    case kAudioUnitProperty_SupportedNumChannels:
    case kAudioUnitProperty_TailTime:
    case kAudioUnitProperty_ElementName:
    // These standard properties are read-only, so writes are refused before the unit is asked.
    case kAudioUnitProperty_SupportedChannelLayoutTags: return kAudioUnitErr_PropertyNotWritable;
    // Every other property id goes to the unit's own SetProperty.
    default: return SetProperty(id, scope, element, inData, inDataSize);
    }
}
