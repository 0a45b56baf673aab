// The VST 2.x additions to AudioEffect: events, pins, speaker arrangements,
// names, canDo, transport and the 2.x host calls.
#pragma once

#include "platform/vst2/AudioEffect.h"

class AudioEffectX : public AudioEffect {
public:
    AudioEffectX(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);
    ~AudioEffectX() override = default;

    // ---- Overridable 2.x behaviour
    virtual VstInt32 processEvents(VstEvents* events) { return 0; }
    // Defaults to true, so every parameter index is offered to the host for automation unless a
    // subclass narrows it.
    virtual bool canParameterBeAutomated(VstInt32 index) { return true; }
    // Answering false tells the caller the text was not turned into a parameter value.
    virtual bool string2parameter(VstInt32 index, char* text) { return false; }
    virtual bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) {
        return false;
    }
    virtual bool getInputProperties(VstInt32 index, VstPinProperties* properties) { return false; }
    virtual bool getOutputProperties(VstInt32 index, VstPinProperties* properties) { return false; }
    // Refuses by default: false tells the host the offered input and output layouts are not taken.
    virtual bool setSpeakerArrangement(VstSpeakerArrangement* input,
                                       VstSpeakerArrangement* output) {
        return false;
    }
    virtual bool getSpeakerArrangement(VstSpeakerArrangement** input,
                                       VstSpeakerArrangement** output);
    // Returning false reports that bypass is not handled by the plug-in itself.
    virtual bool setBypass(bool onOff) { return false; }
    virtual VstInt32 startProcess() { return 0; }
    virtual VstInt32 stopProcess() { return 0; }
    virtual VstInt32 getGetTailSize() { return 0; }
    virtual bool getEffectName(char* name) { return false; }
    virtual bool getVendorString(char* text) { return false; }
    virtual bool getProductString(char* text) { return false; }
    virtual VstInt32 getVendorVersion() { return 0; }
    // Answers 0 for every index, so any vendor-specific request goes unanswered unless overridden.
    virtual VstIntPtr vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt) {
        return 0;
    }
    // Returns 0 for any text by default, which under the VST 2 canDo convention means unknown
    // rather than yes (positive) or no (negative).
    virtual VstInt32 canDo(char* text) { return 0; }
    virtual VstPlugCategory getPlugCategory();
    // Reports kVstVersion, 2400 in aeffect.h, unless a subclass overrides it.
    virtual VstInt32 getVstVersion() { return kVstVersion; }

    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                         float opt) override;

    // ---- Set-up helpers
    void isSynth(bool state = true) { setFlag(effFlagsIsSynth, state); }
    // Hands effFlagsNoSoundInStop (1 << 9) and state to setFlag; the default state of true makes a
    // bare noTail() call the on form.
    void noTail(bool state = true) { setFlag(effFlagsNoSoundInStop, state); }
    bool wantEvents(VstInt32 filter = 1);

    // ---- Calls to the host
    VstTimeInfo* getTimeInfo(VstInt32 filter);
    VstInt32 getCurrentProcessLevel();
    bool ioChanged();
    bool sendVstEventsToHost(VstEvents* events);
    bool getHostVendorString(char* text);
    bool getHostProductString(char* text);
    VstInt32 canHostDo(char* text);

    // ---- Speaker arrangement records (owned by whoever allocates them)
    static bool allocateArrangement(VstSpeakerArrangement** arrangement, VstInt32 channels);
    static bool deallocateArrangement(VstSpeakerArrangement** arrangement);
    // Takes the destination by pointer-to-pointer, like the two calls above, so the record it
    // points to can be replaced; from is only read.
    static bool matchArrangement(VstSpeakerArrangement** to, const VstSpeakerArrangement* from);
};
