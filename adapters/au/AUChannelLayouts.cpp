/*
 * Translates between the instrument's speaker masks and Core Audio layout tags through constant
 * tables searched linearly. Each mask row names a main tag, up to three further tags and whether
 * Digital Performer is offered it. The per-count mask lists drive which configurations the wrapper
 * probes, and maskForLayoutTag turns a tag the host chose back into a mask. channelMapForLayoutTag
 * gives, for a tag, which host buffer each instrument channel fills. Unknown input yields an empty
 * list, mask 0, kAudioChannelLayoutTag_Unknown or the identity map, never an error.
 */
#include "adapters/au/AUChannelLayouts.h"

#include <bit>

namespace tinelo {

using namespace AUTag;

namespace {

// One speaker mask with the tags that name it; zero entries in furtherTags are padding, and
// lookups skip them.
struct MaskRow {
    SpeakerMask mask;
    AudioChannelLayoutTag mainTag;
    AudioChannelLayoutTag furtherTags[3]; // unused entries 0
    bool digitalPerformer;                // offered to Digital Performer
};

// A mask's set bits equal the channel count in the low 16 bits of its tags: 0x107 has bits 0, 1, 2
// and 8 set, four channels, matching MPEG_4_0_A = 0x730004. Mask 0 has no row.
const MaskRow kMaskRows[] = {
    {0x4, Mono, {}, true},
    {0x3, Stereo, {}, true},
    {0xC, AC3_1_0_1, {}, false},
    {0x7, MPEG_3_0_A, {MPEG_3_0_B, AC3_3_0}, false},
    {0xB, DVD_4, {}, false},
    {0x103, ITU_2_1, {}, false},
    {0x33, Quadraphonic, {ITU_2_2}, true},
    {0xF, DVD_10, {AC3_3_0_1}, false},
    {0x10B, DVD_5, {AC3_2_1_1}, false},
    {0x107, MPEG_4_0_A, {MPEG_4_0_B, AC3_3_1}, false},
    {0x780000, Ambisonic_B_Format, {}, false},
    {0x37, MPEG_5_0_B, {MPEG_5_0_A, MPEG_5_0_C, MPEG_5_0_D}, false},
    {0x10F, DVD_11, {AC3_3_1_1}, false},
    {0x3B, DVD_6, {DVD_18}, false},
    {0x3F, MPEG_5_1_A, {MPEG_5_1_B, MPEG_5_1_C, MPEG_5_1_D}, true},
    {0x137, AudioUnit_6_0, {AAC_6_0}, false},
    {0x13F, MPEG_6_1_A, {AAC_6_1}, true},
    {0xF7, AudioUnit_7_0_Front, {}, false},
    {0x637, AudioUnit_7_0, {}, false},
    {0x6000037, AAC_7_0, {}, false},
    {0xFF, MPEG_7_1_A, {MPEG_7_1_B, Emagic_Default_7_1}, true},
    {0x600003F, MPEG_7_1_C, {}, false},
    {0x6000137, AAC_Octagonal, {}, false},
    {0x2D033, Cube, {}, false},
};

// Returns the first row with an equal mask, or null for any mask not listed, such as 0.
const MaskRow* rowForMask(SpeakerMask mask) {
    for (const MaskRow& row : kMaskRows)
        if (row.mask == mask)
            return &row;
    return nullptr;
}

// Masks per channel count, 0 to 8 channels.
constexpr SpeakerMask kMasks0[] = {0x0}, kMasks1[] = {0x4}, kMasks2[] = {0x3, 0xC},
                      kMasks3[] = {0x7, 0xB, 0x103},
                      kMasks4[] = {0x33, 0xF, 0x10B, 0x107, 0x780000},
                      kMasks5[] = {0x37, 0x10F, 0x3B}, kMasks6[] = {0x3F, 0x137},
                      kMasks7[] = {0x13F, 0xF7, 0x637, 0x6000037},
                      kMasks8[] = {0xFF, 0x600003F, 0x6000137, 0x2D033};
// Digital Performer gets a single mask per count, and none at all for 3 or 5 channels, which
// appear as empty spans in kDpMasksByCount.
constexpr SpeakerMask kDpMasks0[] = {0x0}, kDpMasks1[] = {0x4}, kDpMasks2[] = {0x3},
                      kDpMasks4[] = {0x33}, kDpMasks6[] = {0x3F}, kDpMasks7[] = {0x13F},
                      kDpMasks8[] = {0xFF};

// Indexed directly by channel count; speakerMasksForChannels checks the 0 to 8 range before
// indexing.
const std::span<const SpeakerMask> kMasksByCount[] = {kMasks0, kMasks1, kMasks2, kMasks3, kMasks4,
                                                      kMasks5, kMasks6, kMasks7, kMasks8};
const std::span<const SpeakerMask> kDpMasksByCount[] = {
    kDpMasks0, kDpMasks1, kDpMasks2, {}, kDpMasks4, {}, kDpMasks6, kDpMasks7, kDpMasks8};

// Several tags that share one channel order; the moves are applied on top of the identity map, so
// channels not moved keep their place.
struct MapRow {
    AudioChannelLayoutTag tags[5]; // unused entries 0
    struct Move {
        int from, to; // instrument channel -> host buffer; unused entries from = to = 0
    } moves[8];
};

// Example: for MPEG_3_0_B the moves {0,1}, {1,2}, {2,0} turn the map into {1, 2, 0, 3, 4, 5, 6,
// 7}, so instrument channel 0 fills host buffer 1.
const MapRow kMapRows[] = {
    {{MPEG_3_0_B, MPEG_4_0_B, MPEG_5_0_D, AAC_6_0, AAC_7_0}, {{0, 1}, {1, 2}, {2, 0}}},
    {{MPEG_5_0_B, DVD_18, AudioUnit_6_0, AudioUnit_7_0, AudioUnit_7_0_Front},
     {{2, 4}, {3, 2}, {4, 3}}},
    {{MPEG_5_0_C, AC3_3_0, AC3_3_1, AC3_3_0_1}, {{1, 2}, {2, 1}}},
    {{MPEG_5_1_B, Emagic_Default_7_1}, {{2, 4}, {3, 5}, {4, 2}, {5, 3}}},
    {{MPEG_5_1_C}, {{1, 2}, {2, 1}, {3, 5}, {4, 3}, {5, 4}}},
    {{MPEG_5_1_D}, {{0, 1}, {1, 2}, {2, 0}, {3, 5}, {4, 3}, {5, 4}}},
    {{MPEG_7_1_B}, {{0, 3}, {1, 4}, {2, 0}, {3, 7}, {4, 5}, {5, 6}, {6, 1}, {7, 2}}},
    {{AAC_6_1}, {{0, 1}, {1, 2}, {2, 0}, {3, 6}, {4, 3}, {5, 4}, {6, 5}}},
    {{AAC_Octagonal}, {{0, 1}, {1, 2}, {2, 0}, {5, 7}, {6, 5}, {7, 6}}},
    {{AC3_2_1_1}, {{2, 3}, {3, 2}}},
    {{AC3_3_1_1}, {{1, 2}, {2, 1}, {3, 4}, {4, 3}}},
};

} // namespace

// Counts set bits in the low 32 bits, e.g. 0x3F gives 6.
int speakerMaskChannels(SpeakerMask mask) {
    return std::popcount(static_cast<std::uint32_t>(mask));
}

// Out-of-range counts give an empty span, so a caller's loop over it runs no times; a count of 0
// gives the single mask 0.
std::span<const SpeakerMask> speakerMasksForChannels(std::int32_t hostKind, int channels) {
    if (channels < 0 || channels > 8)
        return {};
    return hostKind == kAUHostDigitalPerformer ? kDpMasksByCount[channels]
                                               : kMasksByCount[channels];
}

AudioChannelLayoutTag layoutTagForMask(SpeakerMask mask) {
    const MaskRow* row = rowForMask(mask);
    return row ? row->mainTag : kAudioChannelLayoutTag_Unknown;
}

SpeakerMask maskForLayoutTag(AudioChannelLayoutTag tag) {
    for (const MaskRow& row : kMaskRows) {
        // Main tags are compared before further tags, row by row, so the first row mentioning the
        // tag wins.
        if (row.mainTag == tag)
            return row.mask;
        for (AudioChannelLayoutTag further : row.furtherTags)
            if (further != 0 && further == tag)
                return row.mask;
    }
    return 0;
}

std::vector<AudioChannelLayoutTag> layoutTagsForMask(std::int32_t hostKind, SpeakerMask mask) {
    const MaskRow* row = rowForMask(mask);
    if (!row)
        return {};
    // Digital Performer sees only the main tag, and only for rows flagged for it; other rows give
    // it no tags.
    if (hostKind == kAUHostDigitalPerformer)
        return row->digitalPerformer ? std::vector<AudioChannelLayoutTag>{row->mainTag}
                                     : std::vector<AudioChannelLayoutTag>{};
    // The 0x37 row's main tag is MPEG_5_0_B, so the general path below would put B before A.
    if (mask == 0x37) // 5.0 lists its tags in letter order
        return {MPEG_5_0_A, MPEG_5_0_B, MPEG_5_0_C, MPEG_5_0_D};
    std::vector<AudioChannelLayoutTag> tags{row->mainTag};
    for (AudioChannelLayoutTag further : row->furtherTags)
        if (further != 0)
            tags.push_back(further);
    return tags;
}

AUChannelMap channelMapForLayoutTag(AudioChannelLayoutTag tag) {
    // Starts as the identity, which is also the result for a tag in no row.
    AUChannelMap map{0, 1, 2, 3, 4, 5, 6, 7};
    for (const MapRow& row : kMapRows)
        for (AudioChannelLayoutTag t : row.tags)
            if (t != 0 && t == tag) {
                // Padding moves have from == to (both 0) and are skipped; the first row containing
                // the tag decides the map.
                for (auto [from, to] : row.moves)
                    if (from != to)
                        map[from] = to;
                return map;
            }
    return map;
}

} // namespace tinelo
