/*
 * Unpacks each Component Manager call on a music device and forwards it to the matching AUBase or
 * music device member. Every argument comes from a ComponentParameters slot from 1 onward and is
 * turned into an integer or a pointer; a parameter value is turned back from its float bit
 * pattern. Pointers dereferenced here are checked for null first. CanDo is answered from the
 * selector list alone, before any object is needed. Every other call needs This, and close
 * destroys it.
 */
#include "platform/au/MusicDeviceBase.h"

MusicDeviceBase::MusicDeviceBase(ComponentInstance instance, UInt32 numInputs, UInt32 numOutputs,
                                 UInt32 numGroups, UInt32)
    : AUBase(instance, numInputs, numOutputs, numGroups) {}

namespace {

template <typename T>
T arg(const ComponentParameters* p, int index) {
    // Pointer types are reinterpreted from the slot. Other types use static_cast, which keeps only
    // the low bits for narrower types: a UInt32 takes the slot's low 32 bits. A float must not
    // come through here, because static_cast would convert the integer value rather than its bits.
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<T>(p->params[index]);
    else
        return static_cast<T>(p->params[index]);
}

} // namespace

ComponentResult MusicDeviceBase::ComponentEntryDispatch(ComponentParameters* p,
                                                        MusicDeviceBase* This) {
    if (!p)
        return paramErr;
    if (p->what == kComponentCanDoSelect) {
        // params[1] holds the selector being asked about (params[0] is the instance); the result
        // is 1 for a listed selector and 0 otherwise.
        switch (static_cast<SInt16>(p->params[1])) {
        case kComponentOpenSelect:
        case kComponentCloseSelect:
        case kComponentCanDoSelect:
        case kComponentVersionSelect:
        case kAudioUnitInitializeSelect:
        case kAudioUnitUninitializeSelect:
        case kAudioUnitGetPropertyInfoSelect:
        case kAudioUnitGetPropertySelect:
        case kAudioUnitSetPropertySelect:
        case kAudioUnitGetParameterSelect:
        case kAudioUnitSetParameterSelect:
        case kAudioUnitResetSelect:
        case kAudioUnitAddPropertyListenerSelect:
        case kAudioUnitRemovePropertyListenerSelect:
        case kAudioUnitRenderSelect:
        case kMusicDeviceMIDIEventSelect:
        case kMusicDeviceSysExSelect:
        case kMusicDeviceStartNoteSelect:
        case kMusicDeviceStopNoteSelect: return 1;
        default: return 0;
        }
    }
    // Every selector below calls a member, so a missing object is answered with
    // kAudioUnitErr_Uninitialized.
    if (!This)
        return kAudioUnitErr_Uninitialized;

    switch (p->what) {
    case kComponentCloseSelect: {
        // The instance is read before delete because the object cannot be touched afterwards.
        // Cleanup runs only on an initialized unit, then PreDestructor, then deletion. Last, the
        // instance's storage is cleared so it no longer points at the freed object.
        ComponentInstance instance = This->GetComponentInstance();
        if (This->IsInitialized())
            This->DoCleanup();
        This->PreDestructor();
        delete This;
        SetComponentInstanceStorage(instance, nullptr);
        return noErr;
    }
    case kComponentVersionSelect: return This->Version();
    case kAudioUnitInitializeSelect: return This->DoInitialize();
    case kAudioUnitUninitializeSelect: This->DoCleanup(); return noErr;
    case kAudioUnitGetPropertyInfoSelect:
        return This->DispatchGetPropertyInfo(arg<UInt32>(p, 1), arg<UInt32>(p, 2),
                                             arg<UInt32>(p, 3), arg<UInt32*>(p, 4),
                                             arg<Boolean*>(p, 5));
    case kAudioUnitGetPropertySelect:
        return This->DispatchGetProperty(arg<UInt32>(p, 1), arg<UInt32>(p, 2), arg<UInt32>(p, 3),
                                         arg<void*>(p, 4), arg<UInt32*>(p, 5));
    case kAudioUnitSetPropertySelect:
        return This->DispatchSetProperty(arg<UInt32>(p, 1), arg<UInt32>(p, 2), arg<UInt32>(p, 3),
                                         arg<const void*>(p, 4), arg<UInt32>(p, 5));
    case kAudioUnitGetParameterSelect: {
        // GetParameter writes through a reference, so the output pointer in slot 4 must not be
        // null.
        auto* value = arg<AudioUnitParameterValue*>(p, 4);
        if (!value)
            return paramErr;
        return This->GetParameter(arg<UInt32>(p, 1), arg<UInt32>(p, 2), arg<UInt32>(p, 3), *value);
    }
    case kAudioUnitSetParameterSelect:
        // Slot 4 carries the value's bit pattern, so it is decoded with ComponentParameterToFloat
        // and not with arg.
        return This->SetParameter(arg<UInt32>(p, 1), arg<UInt32>(p, 2), arg<UInt32>(p, 3),
                                  ComponentParameterToFloat(p->params[4]), arg<UInt32>(p, 5));
    case kAudioUnitResetSelect: return This->DoReset(arg<UInt32>(p, 1), arg<UInt32>(p, 2));
    case kAudioUnitAddPropertyListenerSelect:
        return This->AddPropertyListener(
            arg<UInt32>(p, 1), arg<AudioUnitPropertyListenerProc>(p, 2), arg<void*>(p, 3));
    case kAudioUnitRemovePropertyListenerSelect:
        return This->RemovePropertyListener(arg<UInt32>(p, 1),
                                            arg<AudioUnitPropertyListenerProc>(p, 2));
    case kAudioUnitRenderSelect: {
        auto* flags = arg<AudioUnitRenderActionFlags*>(p, 1);
        auto* timeStamp = arg<const AudioTimeStamp*>(p, 2);
        auto* ioData = arg<AudioBufferList*>(p, 5);
        // The time stamp and buffer list are dereferenced below, so null is refused; the flags
        // pointer is optional.
        if (!timeStamp || !ioData)
            return paramErr;
        // With null flags, this local zero stands in, so the unit sees no flags set.
        AudioUnitRenderActionFlags none = 0;
        return This->DoRender(flags ? *flags : none, *timeStamp, arg<UInt32>(p, 3),
                              arg<UInt32>(p, 4), *ioData);
    }
    case kMusicDeviceMIDIEventSelect:
        // MIDI events and SysEx are refused while the unit is not initialized.
        if (!This->IsInitialized())
            return kAudioUnitErr_Uninitialized;
        return This->MIDIEvent(arg<UInt32>(p, 1), arg<UInt32>(p, 2), arg<UInt32>(p, 3),
                               arg<UInt32>(p, 4));
    case kMusicDeviceSysExSelect:
        if (!This->IsInitialized())
            return kAudioUnitErr_Uninitialized;
        return This->SysEx(arg<const UInt8*>(p, 1), arg<UInt32>(p, 2));
    case kMusicDeviceStartNoteSelect: {
        auto* params = arg<const MusicDeviceNoteParams*>(p, 5);
        // The note parameters in slot 5 are dereferenced to pass them on, so a null pointer is
        // refused.
        if (!params)
            return paramErr;
        return This->StartNote(arg<UInt32>(p, 1), arg<UInt32>(p, 2), arg<NoteInstanceID*>(p, 3),
                               arg<UInt32>(p, 4), *params);
    }
    case kMusicDeviceStopNoteSelect:
        return This->StopNote(arg<UInt32>(p, 1), arg<UInt32>(p, 2), arg<UInt32>(p, 3));
    // Selectors not listed here return kBadComponentSelector, which matches CanDo answering 0 for
    // them.
    default: return kBadComponentSelector;
    }
}
