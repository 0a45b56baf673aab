/*
 * Extends the base dispatcher with further opcodes. It turns integer and pointer arguments into
 * calls on overridable hooks and hands any opcode not listed to AudioEffect::dispatcher. The
 * outgoing helpers wrap callMaster, so with no host callback they answer 0, false or null. The
 * arrangement helpers allocate, free and copy VstSpeakerArrangement records with calloc and free.
 */
#include "platform/vst2/AudioEffectX.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

AudioEffectX::AudioEffectX(audioMasterCallback master, VstInt32 programs, VstInt32 params)
    : AudioEffect(master, programs, params) {}

VstPlugCategory AudioEffectX::getPlugCategory() {
    // Only the synth flag is consulted; every other effect reports an unknown category.
    return (cEffect.flags & effFlagsIsSynth) ? kPlugCategSynth : kPlugCategUnknown;
}

bool AudioEffectX::getSpeakerArrangement(VstSpeakerArrangement** input,
                                         VstSpeakerArrangement** output) {
    *input = nullptr;
    *output = nullptr;
    return false;
}

VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                   float opt) {
    switch (opcode) {
    case effProcessEvents: return processEvents(static_cast<VstEvents*>(ptr));
    case effCanBeAutomated: return canParameterBeAutomated(index) ? 1 : 0;
    case effString2Parameter: return string2parameter(index, static_cast<char*>(ptr)) ? 1 : 0;
    case effGetProgramNameIndexed:
        return getProgramNameIndexed(static_cast<VstInt32>(value), index, static_cast<char*>(ptr))
                   ? 1
                   : 0;
    case effGetInputProperties:
        // A null ptr answers 0 without calling the hook, as for the name and vendor queries below.
        return ptr && getInputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetOutputProperties:
        return ptr && getOutputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetPlugCategory: return getPlugCategory();
    case effSetSpeakerArrangement:
        // The host passes the input arrangement pointer in value and the output one in ptr.
        return setSpeakerArrangement(reinterpret_cast<VstSpeakerArrangement*>(value),
                                     static_cast<VstSpeakerArrangement*>(ptr))
                   ? 1
                   : 0;
    case effSetBypass: return setBypass(value != 0) ? 1 : 0;
    case effGetEffectName: return ptr && getEffectName(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetVendorString: return ptr && getVendorString(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetProductString: return ptr && getProductString(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetVendorVersion: return getVendorVersion();
    case effEditKeyDown:
    case effEditKeyUp: {
        if (!editor)
            return 0;
        // The key record is built from index, value and opt in field order, and the last two are
        // narrowed to one byte each.
        VstKeyCode key{index, static_cast<unsigned char>(value), static_cast<unsigned char>(opt)};
        const bool taken = opcode == effEditKeyDown ? editor->onKeyDown(key) : editor->onKeyUp(key);
        return taken ? 1 : 0;
    }
    // Answers 0 without an editor; otherwise the bool converts to 1 or 0.
    case effSetEditKnobMode: return editor && editor->setKnobMode(static_cast<VstInt32>(value));
    case effVendorSpecific: return vendorSpecific(index, value, ptr, opt);
    case effCanDo: return ptr ? canDo(static_cast<char*>(ptr)) : 0;
    case effGetTailSize: return getGetTailSize();
    case effGetVstVersion: return getVstVersion();
    case effGetSpeakerArrangement:
        // Here value and ptr are where the two arrangement pointers get written, so both must be
        // non-null.
        if (!ptr || !value)
            return 0;
        return getSpeakerArrangement(reinterpret_cast<VstSpeakerArrangement**>(value),
                                     static_cast<VstSpeakerArrangement**>(ptr))
                   ? 1
                   : 0;
    case effStartProcess: return startProcess();
    case effStopProcess: return stopProcess();
    default: return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}

bool AudioEffectX::wantEvents(VstInt32 filter) {
    return callMaster(audioMasterWantMidi, 0, filter) != 0;
}

VstTimeInfo* AudioEffectX::getTimeInfo(VstInt32 filter) {
    // The host returns the record's address in the integer result; with no host this is null.
    return reinterpret_cast<VstTimeInfo*>(callMaster(audioMasterGetTime, 0, filter));
}

VstInt32 AudioEffectX::getCurrentProcessLevel() {
    return static_cast<VstInt32>(callMaster(audioMasterGetCurrentProcessLevel));
}

bool AudioEffectX::ioChanged() {
    return callMaster(audioMasterIOChanged) != 0;
}

bool AudioEffectX::sendVstEventsToHost(VstEvents* events) {
    // Only a result of exactly 1 counts as accepted here.
    return callMaster(audioMasterProcessEvents, 0, 0, events) == 1;
}

bool AudioEffectX::getHostVendorString(char* text) {
    // Empties the buffer first so that it holds a string even when the host gives no answer.
    text[0] = 0;
    return callMaster(audioMasterGetVendorString, 0, 0, text) != 0;
}

bool AudioEffectX::getHostProductString(char* text) {
    text[0] = 0;
    return callMaster(audioMasterGetProductString, 0, 0, text) != 0;
}

VstInt32 AudioEffectX::canHostDo(char* text) {
    return callMaster(audioMasterCanDo, 0, 0, text) != 0 ? 1 : 0;
}

// Records are sized for the channels they describe, but never below the eight
// speakers of the declared struct, so that code reading the struct stays inside.
bool AudioEffectX::allocateArrangement(VstSpeakerArrangement** arrangement, VstInt32 channels) {
    if (!arrangement || channels < 0)
        return false;
    // Frees any record already there, so *arrangement must be null or a calloc'd record; if
    // allocation fails, it is left null.
    deallocateArrangement(arrangement);
    // Example: 2 channels still reserve 8 speakers and 12 channels reserve 12. The size is the
    // header up to speakers plus that many entries.
    const std::size_t speakers = static_cast<std::size_t>(std::max<VstInt32>(channels, 8));
    const std::size_t size =
        offsetof(VstSpeakerArrangement, speakers) + speakers * sizeof(VstSpeakerProperties);
    // calloc zeroes the header and every speaker entry, so only numChannels is set explicitly.
    auto* record = static_cast<VstSpeakerArrangement*>(std::calloc(1, size));
    if (!record)
        return false;
    record->numChannels = channels;
    *arrangement = record;
    return true;
}

bool AudioEffectX::deallocateArrangement(VstSpeakerArrangement** arrangement) {
    if (!arrangement)
        return false;
    std::free(*arrangement);
    *arrangement = nullptr;
    return true;
}

bool AudioEffectX::matchArrangement(VstSpeakerArrangement** to, const VstSpeakerArrangement* from) {
    if (!to || !from || from->numChannels < 0)
        return false;
    if (!allocateArrangement(to, from->numChannels))
        return false;
    (*to)->type = from->type;
    // Copies only numChannels speaker entries; the padding entries up to 8 stay zero.
    std::memcpy((*to)->speakers, from->speakers,
                static_cast<std::size_t>(from->numChannels) * sizeof(VstSpeakerProperties));
    return true;
}
