// Core Audio and Audio Unit records, status codes, property ids and selectors
// that an Audio Unit and its host exchange. Numbers are those of the published
// Audio Unit interface; the records keep its 64-bit layouts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/cf/CoreFoundation.h"

using UInt8 = uint8_t;
using SInt16 = int16_t;
using UInt16 = uint16_t;
using SInt32 = int32_t;
using UInt32 = uint32_t;
using SInt64 = int64_t;
using UInt64 = uint64_t;
using Float32 = float;
using Float64 = double;
using OSStatus = SInt32;
using OSErr = SInt16;
using ComponentResult = SInt32;

using AudioUnitPropertyID = UInt32;
using AudioUnitScope = UInt32;
using AudioUnitElement = UInt32;
using AudioUnitParameterID = UInt32;
using AudioUnitParameterValue = Float32;
using AudioUnitRenderActionFlags = UInt32;
using AudioChannelLayoutTag = UInt32;
using MusicDeviceInstrumentID = UInt32;
using MusicDeviceGroupID = UInt32;
using NoteInstanceID = UInt32;

// ---- Status codes
enum : OSStatus {
    // Status codes are signed 32-bit values; zero is success and each error listed here is
    // negative.
    noErr = 0,
    paramErr = -50,
    memFullErr = -108,
    kAudioUnitErr_InvalidProperty = -10879,
    kAudioUnitErr_InvalidParameter = -10878,
    kAudioUnitErr_InvalidElement = -10877,
    kAudioUnitErr_NoConnection = -10876,
    kAudioUnitErr_FailedInitialization = -10875,
    kAudioUnitErr_TooManyFramesToProcess = -10874,
    kAudioUnitErr_InvalidFile = -10871,
    kAudioUnitErr_FormatNotSupported = -10868,
    kAudioUnitErr_Uninitialized = -10867,
    kAudioUnitErr_InvalidScope = -10866,
    kAudioUnitErr_PropertyNotWritable = -10865,
    kAudioUnitErr_CannotDoInCurrentContext = -10863,
    kAudioUnitErr_InvalidPropertyValue = -10851,
    kAudioUnitErr_PropertyNotInUse = -10850,
    kAudioUnitErr_Initialized = -10849,
};

// ---- Scopes
enum : AudioUnitScope {
    kAudioUnitScope_Global = 0,
    kAudioUnitScope_Input = 1,
    kAudioUnitScope_Output = 2,
    kAudioUnitScope_Group = 3,
    kAudioUnitScope_Part = 4,
};

// ---- Properties
enum : AudioUnitPropertyID {
    kAudioUnitProperty_ClassInfo = 0,
    kAudioUnitProperty_ParameterList = 3,
    kAudioUnitProperty_ParameterInfo = 4,
    kAudioUnitProperty_StreamFormat = 8,
    kAudioUnitProperty_ElementCount = 11,
    kAudioUnitProperty_Latency = 12,
    kAudioUnitProperty_SupportedNumChannels = 13,
    kAudioUnitProperty_MaximumFramesPerSlice = 14,
    kAudioUnitProperty_ParameterValueStrings = 16,
    kAudioUnitProperty_AudioChannelLayout = 19,
    kAudioUnitProperty_TailTime = 20,
    kAudioUnitProperty_HostCallbacks = 27,
    kAudioUnitProperty_ElementName = 30,
    kAudioUnitProperty_CocoaUI = 31,
    kAudioUnitProperty_SupportedChannelLayoutTags = 32,
    kAudioUnitProperty_ParameterStringFromValue = 33,
    kAudioUnitProperty_OfflineRender = 37,
    kAudioUnitProperty_ParameterValueFromString = 38,
    kMusicDeviceProperty_InstrumentCount = 1000,
};

// ---- Render action flags
enum : AudioUnitRenderActionFlags {
    // Each render flag is a single bit, so several can be or-ed into one
    // AudioUnitRenderActionFlags word.
    kAudioUnitRenderAction_PreRender = 1 << 2,
    kAudioUnitRenderAction_PostRender = 1 << 3,
    kAudioUnitRenderAction_OutputIsSilence = 1 << 4,
};

// ---- Parameter description
enum : UInt32 {
    kAudioUnitParameterUnit_Generic = 0,
    // Parameter flags are distinct bits combined in AudioUnitParameterInfo::flags. IsWritable uses
    // bit 31, which fits because the enum's underlying type is UInt32.
    kAudioUnitParameterFlag_CFNameRelease = 1u << 4,
    kAudioUnitParameterFlag_HasCFNameString = 1u << 27,
    kAudioUnitParameterFlag_ValuesHaveStrings = 1u << 21,
    kAudioUnitParameterFlag_IsReadable = 1u << 30,
    kAudioUnitParameterFlag_IsWritable = 1u << 31,
};

struct AudioUnitParameterInfo {
    // The 52 chars are followed by a pointer aligned to 8 bytes, so unitName starts at offset 56.
    char name[52];
    CFStringRef unitName;
    UInt32 clumpID;
    CFStringRef cfNameString;
    UInt32 unit;
    Float32 minValue;
    Float32 maxValue;
    Float32 defaultValue;
    UInt32 flags;
};

struct AudioUnitParameterStringFromValue {
    AudioUnitParameterID inParamID;
    const Float32* inValue;
    CFStringRef outString;
};
// On a 64-bit target the 4-byte id is padded to 8 so inValue sits at offset 8, and the two
// pointers bring the size to 8+8+8 = 24.
static_assert(sizeof(AudioUnitParameterStringFromValue) == 24);

struct AudioUnitParameterValueFromString {
    AudioUnitParameterID inParamID;
    CFStringRef inString;
    Float32 outValue;
};
// The trailing Float32 at offset 16 is padded to the pointer's 8-byte alignment, giving 4+4+8+4+4
// = 24.
static_assert(sizeof(AudioUnitParameterValueFromString) == 24);

struct AudioUnitCocoaViewInfo {
    CFURLRef mCocoaAUViewBundleLocation;
    CFStringRef mCocoaAUViewClass[1];
};
// Two 8-byte references, so 16 bytes with no padding.
static_assert(sizeof(AudioUnitCocoaViewInfo) == 16);

// ---- Time
struct SMPTETime {
    SInt16 mSubframes;
    SInt16 mSubframeDivisor;
    UInt32 mCounter;
    UInt32 mType;
    UInt32 mFlags;
    SInt16 mHours;
    SInt16 mMinutes;
    SInt16 mSeconds;
    SInt16 mFrames;
};
// The size is 2+2+4+4+4+4×2 = 24 bytes with no padding, since each pair of SInt16 fills a 4-byte
// slot; the assert stops the build if the layout differs.
static_assert(sizeof(SMPTETime) == 24);

enum : UInt32 {
    // These numbers are not in rate order; for example, 30Drop is 2 while 30 is 3.
    kSMPTETimeType24 = 0,
    kSMPTETimeType25 = 1,
    kSMPTETimeType30Drop = 2,
    kSMPTETimeType30 = 3,
    kSMPTETimeType2997 = 4,
    kSMPTETimeType2997Drop = 5,
    kSMPTETimeType60 = 6,
    kSMPTETimeType5994 = 7,
    kSMPTETimeType60Drop = 8,
    kSMPTETimeType5994Drop = 9,
    kSMPTETimeType50 = 10,
    kSMPTETimeType2398 = 11,
};

enum : UInt32 {
    // These validity bits go in AudioTimeStamp::mFlags; bit 2 is not given a name here.
    kAudioTimeStampSampleTimeValid = 1 << 0,
    kAudioTimeStampHostTimeValid = 1 << 1,
    kAudioTimeStampSMPTETimeValid = 1 << 3,
};

struct AudioTimeStamp {
    Float64 mSampleTime;
    UInt64 mHostTime;
    Float64 mRateScalar;
    UInt64 mWordClockTime;
    SMPTETime mSMPTETime;
    UInt32 mFlags;
    UInt32 mReserved;
};
// Four 8-byte fields (32), SMPTETime (24) and two UInt32 (8) give 64 bytes with no padding.
static_assert(sizeof(AudioTimeStamp) == 64);

// ---- Formats and buffers
enum : UInt32 {
    // A four-character code: each letter is shifted into its own byte, with the first letter in
    // the top byte.
    kAudioFormatLinearPCM = ('l' << 24) | ('p' << 16) | ('c' << 8) | 'm',
    kAudioFormatFlagIsFloat = 1 << 0,
    kAudioFormatFlagIsPacked = 1 << 3,
    // With IsFloat and IsPacked, a non-interleaved float format's flags come to 1|8|32 = 41, which
    // is what ChangeNumberChannels(n, false) sets.
    kAudioFormatFlagIsNonInterleaved = 1 << 5,
};

struct AudioStreamBasicDescription {
    Float64 mSampleRate;
    UInt32 mFormatID;
    UInt32 mFormatFlags;
    UInt32 mBytesPerPacket;
    UInt32 mFramesPerPacket;
    UInt32 mBytesPerFrame;
    UInt32 mChannelsPerFrame;
    UInt32 mBitsPerChannel;
    UInt32 mReserved;
};
// An 8-byte rate plus eight UInt32 fields gives 8+32 = 40.
static_assert(sizeof(AudioStreamBasicDescription) == 40);

// Each buffer takes 4+4+8 = 16 bytes on a 64-bit target.
struct AudioBuffer {
    UInt32 mNumberChannels;
    UInt32 mDataByteSize;
    void* mData;
};

// Variable length: mNumberBuffers entries follow.
struct AudioBufferList {
    UInt32 mNumberBuffers;
    // Declared with one entry, so the struct itself covers a one-buffer list; longer lists are
    // allocated with AudioBufferListSize and indexed past the declared bound.
    AudioBuffer mBuffers[1];
};

constexpr std::size_t AudioBufferListSize(UInt32 buffers) {
    // mBuffers aligns to its pointer, so offsetof gives 8. Two buffers need 8+2×16 = 40 bytes.
    // Zero buffers still reserve one entry (24 bytes), so mBuffers[0] is always inside the
    // allocation.
    return offsetof(AudioBufferList, mBuffers) + (buffers ? buffers : 1) * sizeof(AudioBuffer);
}

// ---- Channel layouts
struct AudioChannelDescription {
    UInt32 mChannelLabel;
    UInt32 mChannelFlags;
    // A description takes 4+4+12 = 20 bytes.
    Float32 mCoordinates[3];
};

struct AudioChannelLayout {
    AudioChannelLayoutTag mChannelLayoutTag;
    UInt32 mChannelBitmap;
    UInt32 mNumberChannelDescriptions;
    AudioChannelDescription mChannelDescriptions[1];
};
// A 12-byte header plus one 20-byte description gives 32, with no padding because every member is
// 4-byte aligned.
static_assert(sizeof(AudioChannelLayout) == 32);

constexpr AudioChannelLayoutTag kAudioChannelLayoutTag_UseChannelDescriptions = 0;
// Each tag keeps its channel count in the low 16 bits. Stereo is (101<<16)|2, so
// AudioChannelLayoutTag_GetNumberOfChannels returns 2. Unknown and UseChannelDescriptions have
// zero low bits and so report 0 channels.
constexpr AudioChannelLayoutTag kAudioChannelLayoutTag_Mono = (100u << 16) | 1;
constexpr AudioChannelLayoutTag kAudioChannelLayoutTag_Stereo = (101u << 16) | 2;
constexpr AudioChannelLayoutTag kAudioChannelLayoutTag_StereoHeadphones = (102u << 16) | 2;
constexpr AudioChannelLayoutTag kAudioChannelLayoutTag_Unknown = 0xFFFF0000;

inline UInt32 AudioChannelLayoutTag_GetNumberOfChannels(AudioChannelLayoutTag tag) {
    return tag & 0xFFFF;
}

struct AUChannelInfo {
    SInt16 inChannels;
    SInt16 outChannels;
};

// ---- Host callbacks (kAudioUnitProperty_HostCallbacks); any entry may be null
using HostCallback_GetBeatAndTempo = OSStatus (*)(void* inHostUserData, Float64* outCurrentBeat,
                                                  Float64* outCurrentTempo);
using HostCallback_GetMusicalTimeLocation = OSStatus (*)(void* inHostUserData,
                                                         UInt32* outDeltaSampleOffsetToNextBeat,
                                                         Float32* outTimeSig_Numerator,
                                                         UInt32* outTimeSig_Denominator,
                                                         Float64* outCurrentMeasureDownBeat);
using HostCallback_GetTransportState = OSStatus (*)(void* inHostUserData, Boolean* outIsPlaying,
                                                    Boolean* outTransportStateChanged,
                                                    Float64* outCurrentSampleInTimeLine,
                                                    Boolean* outIsCycling,
                                                    Float64* outCycleStartBeat,
                                                    Float64* outCycleEndBeat);

// hostUserData is the value meant for each callback's inHostUserData argument.
struct HostCallbackInfo {
    void* hostUserData;
    HostCallback_GetBeatAndTempo beatAndTempoProc;
    HostCallback_GetMusicalTimeLocation musicalTimeLocationProc;
    HostCallback_GetTransportState transportStateProc;
};

// ---- Component Manager
struct ComponentDescription {
    UInt32 componentType;
    UInt32 componentSubType;
    UInt32 componentManufacturer;
    UInt32 componentFlags;
    UInt32 componentFlagsMask;
};

// The host's record of one open component; the component keeps its object in
// `storage`.
struct ComponentInstanceRecord {
    // storage holds the component object's pointer; the music device close path deletes the object
    // and then sets this to null.
    void* storage;
    ComponentDescription description;
};
using ComponentInstance = ComponentInstanceRecord*;

inline void SetComponentInstanceStorage(ComponentInstance instance, void* storage) {
    instance->storage = storage;
}
inline void* GetComponentInstanceStorage(ComponentInstance instance) {
    return instance->storage;
}

// Arguments of one call into a component entry. params[0] is the component
// instance; the call's own arguments follow in their written order, each in
// one pointer-sized slot (a float travels as its bit pattern).
struct ComponentParameters {
    // The header is 1+1+2+4 = 8 bytes, so on a 64-bit target params starts at offset 8 with eight
    // 8-byte slots.
    UInt8 flags;
    UInt8 paramSize;
    SInt16 what; // the selector
    UInt32 padding;
    intptr_t params[8];
};

// The float's bits are copied rather than its value converted; static_cast<intptr_t>(0.5f) would
// give 0. Going through UInt32 zero-extends, so the slot's upper half is zero.
inline intptr_t ComponentParameterFromFloat(Float32 value) {
    UInt32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return static_cast<intptr_t>(bits);
}

// Only the low 32 bits are read and the upper half is ignored, so a round trip through both
// helpers returns the same bit pattern, NaN payloads included.
inline Float32 ComponentParameterToFloat(intptr_t slot) {
    const UInt32 bits = static_cast<UInt32>(slot);
    Float32 value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

enum : SInt16 {
    // Negative selectors are Component Manager calls, small positive ones are Audio Unit calls,
    // and the 0x01xx range is music device calls, grouped the same way in the dispatcher.
    kComponentOpenSelect = -1,
    kComponentCloseSelect = -2,
    kComponentCanDoSelect = -3,
    kComponentVersionSelect = -4,
    kAudioUnitInitializeSelect = 1,
    kAudioUnitUninitializeSelect = 2,
    kAudioUnitGetPropertyInfoSelect = 3,
    kAudioUnitGetPropertySelect = 4,
    kAudioUnitSetPropertySelect = 5,
    kAudioUnitGetParameterSelect = 6,
    kAudioUnitSetParameterSelect = 7,
    kAudioUnitResetSelect = 9,
    kAudioUnitAddPropertyListenerSelect = 10,
    kAudioUnitRemovePropertyListenerSelect = 11,
    kAudioUnitRenderSelect = 14,
    kMusicDeviceMIDIEventSelect = 0x0101,
    kMusicDeviceSysExSelect = 0x0102,
    kMusicDeviceStartNoteSelect = 0x0105,
    kMusicDeviceStopNoteSelect = 0x0106,
};

// 0x80008002 is above SInt32's maximum, so the cast yields a negative result.
constexpr ComponentResult kBadComponentSelector = static_cast<ComponentResult>(0x80008002);

using AudioUnitPropertyListenerProc = void (*)(void* inRefCon, ComponentInstance inUnit,
                                               AudioUnitPropertyID inID, AudioUnitScope inScope,
                                               AudioUnitElement inElement);

// The dispatcher reads a pointer to this record from slot 5 of a StartNote call.
struct MusicDeviceNoteParams {
    UInt32 argCount;
    Float32 mPitch;
    Float32 mVelocity;
};
