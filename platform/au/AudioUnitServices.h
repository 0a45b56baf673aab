// Services that Audio Unit components call outside the kit: parameter event
// notification and the Process Manager's view of the current process.
#pragma once

#include "platform/au/AudioUnitTypes.h"

enum AudioUnitEventType : UInt32 {
    kAudioUnitEvent_ParameterValueChange = 0,
    kAudioUnitEvent_BeginParameterChangeGesture = 1,
    kAudioUnitEvent_EndParameterChangeGesture = 2,
    kAudioUnitEvent_PropertyChange = 3,
};

struct AudioUnitParameter {
    ComponentInstance mAudioUnit;
    AudioUnitParameterID mParameterID;
    AudioUnitScope mScope;
    AudioUnitElement mElement;
};

struct AudioUnitEvent {
    AudioUnitEventType mEventType;
    AudioUnitParameter mArgument; // the parameter events' argument
};

// Listeners receive every event sent with AUEventListenerNotify, on the
// sender's thread.
using AUEventListenerProc = void (*)(void* userData, void* sendingObject,
                                     const AudioUnitEvent* event);
OSStatus AUEventListenerAdd(AUEventListenerProc proc, void* userData);
OSStatus AUEventListenerRemove(AUEventListenerProc proc, void* userData);
OSStatus AUEventListenerNotify(void* sendingListener, void* sendingObject,
                               const AudioUnitEvent* event);

// ---- Process Manager
struct ProcessSerialNumber {
    UInt32 highLongOfPSN;
    UInt32 lowLongOfPSN;
};

OSErr GetCurrentProcess(ProcessSerialNumber* psn);
// The caller releases the name.
OSStatus CopyProcessName(const ProcessSerialNumber* psn, CFStringRef* name);
// Hosts on this platform may name themselves (for example a test harness
// standing in for a host application); NULL returns to the system's name.
void SetCurrentProcessName(const char* name);
