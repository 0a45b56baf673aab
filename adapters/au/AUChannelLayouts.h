// Translation between Core Audio channel layouts (channel counts, layout tags)
// and the instrument's speaker masks, with the channel order of each tag.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/au/AudioUnitTypes.h"
#include "plugin/PluginInterface.h"

namespace tinelo {

// Host kinds that change the tables.
enum AUHostKind : std::int32_t {
    kAUHostOther = 0,
    kAUHostDigitalPerformer = 1,
    kAUHostFinale = 2,
};

// The layout tags of the tables: (tag number << 16) | channel count.
namespace AUTag {
constexpr AudioChannelLayoutTag Mono = 0x640001, Stereo = 0x650002, AC3_1_0_1 = 0x950002;
constexpr AudioChannelLayoutTag MPEG_3_0_A = 0x710003, MPEG_3_0_B = 0x720003, AC3_3_0 = 0x960003,
                                DVD_4 = 0x850003, ITU_2_1 = 0x830003;
constexpr AudioChannelLayoutTag Quadraphonic = 0x6C0004, ITU_2_2 = 0x840004, DVD_10 = 0x880004,
                                AC3_3_0_1 = 0x980004, DVD_5 = 0x860004, AC3_2_1_1 = 0x990004,
                                MPEG_4_0_A = 0x730004, MPEG_4_0_B = 0x740004, AC3_3_1 = 0x970004,
                                Ambisonic_B_Format = 0x6B0004;
constexpr AudioChannelLayoutTag MPEG_5_0_A = 0x750005, MPEG_5_0_B = 0x760005, MPEG_5_0_C = 0x770005,
                                MPEG_5_0_D = 0x780005, DVD_11 = 0x890005, AC3_3_1_1 = 0x9A0005,
                                DVD_6 = 0x870005, DVD_18 = 0x8A0005;
constexpr AudioChannelLayoutTag MPEG_5_1_A = 0x790006, MPEG_5_1_B = 0x7A0006, MPEG_5_1_C = 0x7B0006,
                                MPEG_5_1_D = 0x7C0006, AudioUnit_6_0 = 0x8B0006, AAC_6_0 = 0x8D0006;
constexpr AudioChannelLayoutTag MPEG_6_1_A = 0x7D0007, AAC_6_1 = 0x8E0007,
                                AudioUnit_7_0_Front = 0x940007, AudioUnit_7_0 = 0x8C0007,
                                AAC_7_0 = 0x8F0007;
constexpr AudioChannelLayoutTag MPEG_7_1_A = 0x7E0008, MPEG_7_1_B = 0x7F0008,
                                Emagic_Default_7_1 = 0x810008, MPEG_7_1_C = 0x800008,
                                AAC_Octagonal = 0x900008, Cube = 0x700008;
} // namespace AUTag

// Channel maps cover this many channels per bus.
constexpr int kAUChannelMapSize = 8;
using AUChannelMap = std::array<std::int32_t, kAUChannelMapSize>;

int speakerMaskChannels(SpeakerMask mask);

// Masks offered for a channel count, in order; the host kind picks the column.
std::span<const SpeakerMask> speakerMasksForChannels(std::int32_t hostKind, int channels);

// The main tag of a mask; kAudioChannelLayoutTag_Unknown for a mask not in the table.
AudioChannelLayoutTag layoutTagForMask(SpeakerMask mask);
// The mask of a main or further tag; 0 (no channel) for any other tag.
SpeakerMask maskForLayoutTag(AudioChannelLayoutTag tag);
// The tags offered for a mask: the main tag, then the further tags.
std::vector<AudioChannelLayoutTag> layoutTagsForMask(std::int32_t hostKind, SpeakerMask mask);

// For instrument channel j of a bus, the host buffer it fills.
AUChannelMap channelMapForLayoutTag(AudioChannelLayoutTag tag);

} // namespace tinelo
