/*
 * Builds the AEffect record that the host sees and routes its function pointers back to the owning
 * AudioEffect. The constructor stores this in cEffect.object and fills the pointers with the
 * trampolines below, each of which recovers the object and calls the matching virtual. Host calls
 * arrive through dispatcher, which maps each opcode onto an overridable hook. Calls from the
 * effect go out through callMaster with &cEffect, and effClose ends the object's life.
 */
#include "platform/vst2/AudioEffect.h"

#include <cstring>

namespace {

// The host holds only the AEffect record; these trampolines find the object.
AudioEffect* effectOf(AEffect* e) {
    return static_cast<AudioEffect*>(e->object);
}

VstIntPtr dispatchEffectClass(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                              void* ptr, float opt) {
    AudioEffect* effect = effectOf(e);
    // After close runs through the dispatcher, the effect is deleted along with the AEffect record
    // inside it, so the host must not use the record again.
    if (opcode == effClose) {
        effect->dispatcher(opcode, index, value, ptr, opt);
        delete effect;
        return 1;
    }
    return effect->dispatcher(opcode, index, value, ptr, opt);
}

void processClass(AEffect* e, float** inputs, float** outputs, VstInt32 frames) {
    effectOf(e)->process(inputs, outputs, frames);
}

void processReplacingClass(AEffect* e, float** inputs, float** outputs, VstInt32 frames) {
    effectOf(e)->processReplacing(inputs, outputs, frames);
}

void processDoubleReplacingClass(AEffect* e, double** inputs, double** outputs, VstInt32 frames) {
    effectOf(e)->processDoubleReplacing(inputs, outputs, frames);
}

void setParameterClass(AEffect* e, VstInt32 index, float value) {
    effectOf(e)->setParameter(index, value);
}

float getParameterClass(AEffect* e, VstInt32 index) {
    return effectOf(e)->getParameter(index);
}

} // namespace

AudioEffect::AudioEffect(audioMasterCallback master, VstInt32 programs, VstInt32 params)
    : numPrograms(programs), numParams(params), audioMaster(master) {
    // Zeroes every field not set below, flags and initialDelay among them.
    std::memset(&cEffect, 0, sizeof cEffect);
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = dispatchEffectClass;
    cEffect.process = processClass;
    cEffect.setParameter = setParameterClass;
    cEffect.getParameter = getParameterClass;
    cEffect.numPrograms = programs;
    cEffect.numParams = params;
    // One input and two outputs until a concrete effect calls setNumInputs or setNumOutputs.
    cEffect.numInputs = 1;
    cEffect.numOutputs = 2;
    cEffect.ioRatio = 1.0f;
    cEffect.object = this;
    cEffect.uniqueID = ('N' << 24) | ('o' << 16) | ('E' << 8) | 'f';
    cEffect.version = 1;
    cEffect.processReplacing = processReplacingClass;
    cEffect.processDoubleReplacing = processDoubleReplacingClass;
}

AudioEffect::~AudioEffect() {
    delete editor;
}

void AudioEffect::setFlag(VstInt32 flag, bool state) {
    // Sets or clears only the given bits and leaves the other flags as they are.
    if (state)
        cEffect.flags |= flag;
    else
        cEffect.flags &= ~flag;
}

void AudioEffect::setEditor(AEffEditor* newEditor) {
    editor = newEditor;
    // The host learns from this flag whether an editor exists, so a null editor clears it.
    setFlag(effFlagsHasEditor, editor != nullptr);
}

VstIntPtr AudioEffect::callMaster(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                  float opt) {
    // Passes the record's address so the host can tell which effect is calling.
    return audioMaster ? audioMaster(&cEffect, opcode, index, value, ptr, opt) : 0;
}

VstInt32 AudioEffect::getMasterVersion() {
    VstInt32 version = 1;
    if (audioMaster) {
        version = static_cast<VstInt32>(callMaster(audioMasterVersion));
        if (version == 0) // old hosts answer 0
            version = 1;
    }
    return version;
}

void AudioEffect::setParameterAutomated(VstInt32 index, float value) {
    // The effect takes the value first, and the host is told afterwards so that it can record the
    // change.
    setParameter(index, value);
    callMaster(audioMasterAutomate, index, 0, nullptr, value);
}

bool AudioEffect::beginEdit(VstInt32 index) {
    return callMaster(audioMasterBeginEdit, index) != 0;
}

bool AudioEffect::endEdit(VstInt32 index) {
    return callMaster(audioMasterEndEdit, index) != 0;
}

VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                  float opt) {
    switch (opcode) {
    case effOpen: open(); return 0;
    case effClose: close(); return 0;
    case effSetProgram:
        // Out-of-range numbers are ignored: with four programs, a value of 4 or -1 changes
        // nothing.
        if (value >= 0 && value < numPrograms)
            setProgram(static_cast<VstInt32>(value));
        return 0;
    case effGetProgram: return getProgram();
    case effSetProgramName: setProgramName(static_cast<char*>(ptr)); return 0;
    case effGetProgramName: getProgramName(static_cast<char*>(ptr)); return 0;
    case effGetParamLabel: getParameterLabel(index, static_cast<char*>(ptr)); return 0;
    case effGetParamDisplay: getParameterDisplay(index, static_cast<char*>(ptr)); return 0;
    case effGetParamName: getParameterName(index, static_cast<char*>(ptr)); return 0;
    case effSetSampleRate: setSampleRate(opt); return 0;
    case effSetBlockSize: setBlockSize(static_cast<VstInt32>(value)); return 0;
    case effMainsChanged:
        // A nonzero value resumes the effect and zero suspends it.
        if (value)
            resume();
        else
            suspend();
        return 0;
    case effEditGetRect:
        // Without an editor or a place to write, the host gets 0 and no rect.
        if (editor && ptr)
            return editor->getRect(static_cast<AEffEditor::Rect**>(ptr)) ? 1 : 0;
        return 0;
    case effEditOpen: return editor && editor->open(ptr) ? 1 : 0;
    case effEditClose:
        if (editor)
            editor->close();
        return 0;
    case effEditIdle:
        if (editor)
            editor->idle();
        return 0;
    case effIdentify: return ('N' << 24) | ('v' << 16) | ('E' << 8) | 'f';
    // A null ptr answers 0 without calling getChunk; a nonzero index is passed on as isPreset.
    case effGetChunk: return ptr ? getChunk(static_cast<void**>(ptr), index != 0) : 0;
    case effSetChunk: return setChunk(ptr, static_cast<VstInt32>(value), index != 0);
    default: return 0;
    }
}
