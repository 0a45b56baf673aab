// Instruments: AUMIDIBase turns MIDI calls into HandleMidiEvent and
// HandleSysEx; MusicDeviceBase joins it with AUBase and holds the component
// dispatcher for music devices.
#pragma once

#include "platform/au/AUBase.h"

class AUMIDIBase {
public:
    virtual ~AUMIDIBase() = default;

    // Splits the status byte into message type and channel.
    OSStatus MIDIEvent(UInt32 inStatus, UInt32 inData1, UInt32 inData2,
                       UInt32 inOffsetSampleFrame) {
        return HandleMidiEvent(static_cast<UInt8>(inStatus & 0xF0),
                               static_cast<UInt8>(inStatus & 0x0F), static_cast<UInt8>(inData1),
                               static_cast<UInt8>(inData2), inOffsetSampleFrame);
    }
    OSStatus SysEx(const UInt8* inData, UInt32 inLength) { return HandleSysEx(inData, inLength); }

    virtual OSStatus HandleMidiEvent(UInt8 status, UInt8 channel, UInt8 data1, UInt8 data2,
                                     UInt32 startFrame) {
        return noErr;
    }
    virtual OSStatus HandleSysEx(const UInt8* data, UInt32 length) { return noErr; }
};

class MusicDeviceBase : public AUBase, public AUMIDIBase {
public:
    MusicDeviceBase(ComponentInstance instance, UInt32 numInputs, UInt32 numOutputs,
                    UInt32 numGroups = 0, UInt32 numParts = 0);

    virtual OSStatus StartNote(MusicDeviceInstrumentID instrument, MusicDeviceGroupID group,
                               NoteInstanceID* outNoteInstanceID, UInt32 offsetSampleFrame,
                               const MusicDeviceNoteParams& params) {
        return noErr;
    }
    virtual OSStatus StopNote(MusicDeviceGroupID group, NoteInstanceID noteInstanceID,
                              UInt32 offsetSampleFrame) {
        return noErr;
    }

    // Every selector except open: params->params[0] is the component instance,
    // the call's arguments follow. Close runs Cleanup when initialized and
    // destroys the object. Exceptions pass through to the caller.
    static ComponentResult ComponentEntryDispatch(ComponentParameters* params,
                                                  MusicDeviceBase* This);
};
