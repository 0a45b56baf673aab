// Channel layouts as speaker masks, shared by every host adapter, and their
// conversions to and from the VST 3 and VST 2 arrangement descriptions.
#pragma once

#include "plugin/PluginInterface.h" // SpeakerMask

#include <cstdint>
#include <span>

namespace tinelo {

// SpeakerMask: one bit per channel, channels in ascending bit order. Bits 0-18
// are the VST 3 speaker bits of the same position, bits 19-26 the VST 3
// speaker bits 20-27; bits 27-31 stay clear. Mono is the centre bit (4),
// stereo is 3 (SPEAKER_MASK_MONO, SPEAKER_MASK_STEREO).

// A VST 3 speaker arrangement (Steinberg::Vst::SpeakerArrangement).
using Vst3SpeakerArrangement = uint64_t;
inline constexpr Vst3SpeakerArrangement kVst3MonoSpeaker = 1ull << 19;

// VST 2 arrangement types that the conversions name.
inline constexpr int32_t kVst2SpeakerArrMono = 0;
inline constexpr int32_t kVst2SpeakerArrStereo = 1;
inline constexpr int32_t kVst2SpeakerArrEmpty = -1;

int speakerMaskChannelCount(SpeakerMask mask);

SpeakerMask speakerMaskFromArrangement(Vst3SpeakerArrangement arrangement);
Vst3SpeakerArrangement arrangementFromSpeakerMask(SpeakerMask mask);

// The layout's name as shown in side-chain bus names; "Unknown" when unnamed.
const char* speakerMaskName(SpeakerMask mask);

// VST 2: types without a mask of their own are judged by channel count alone.
SpeakerMask speakerMaskFromVstArrangementType(int32_t type, int32_t channelCount);
int32_t vstArrangementTypeFromSpeakerMask(SpeakerMask mask);

// Takes any VstSpeakerArrangement-shaped record (type, numChannels, ...).
template <class VstArrangement>
SpeakerMask speakerMaskFromVstArrangement(const VstArrangement& arrangement) {
    return speakerMaskFromVstArrangementType(arrangement.type, arrangement.numChannels);
}

// Masks of the VST 2 arrangement types with this many channels, in type order;
// empty when there are none.
std::span<const SpeakerMask> speakerMaskCandidates(int channelCount);

} // namespace tinelo
