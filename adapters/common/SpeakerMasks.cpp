// Speaker-mask conversions and tables.
#include "adapters/common/SpeakerMasks.h"

#include <bit>

namespace tinelo {

namespace {

constexpr uint32_t kLowSpeakerBits = 0x7FFFF;        // mask and arrangement bits 0-18
constexpr uint32_t kHighMaskBits = 0x7F80000;        // mask bits 19-26
constexpr uint64_t kHighArrangementBits = 0xFF00000; // arrangement bits 20-27

struct NamedLayout {
    SpeakerMask mask;
    const char* name;
};

// Searched front to back by speakerMaskName, so the first entry with a matching mask wins; a mask
// listed nowhere is named "Unknown".
constexpr NamedLayout kNamedLayouts[] = {
    {0, "Empty"},
    {3, "Stereo"},
    {4, "Mono"},
    {7, "LRC"},
    {11, "Stereo + LFE"},
    {12, "Mono + LFE"},
    {15, "LRC + LFE"},
    {51, "Quadro"},
    {55, "5.0"},
    {59, "Quadro + LFE"},
    {63, "5.1"},
    {247, "7.0 Cine"},
    {255, "7.1 Cine"},
    {259, "LRS"},
    {263, "LRCS"},
    {267, "LRS + LFE"},
    {271, "LRCS + LFE"},
    {311, "6.0 Cine"},
    {319, "6.1 Cine"},
    {503, "8.0 Cine"},
    {511, "8.1 Cine"},
    {1587, "6.0 Music"},
    {1591, "7.0 Music"},
    {1595, "6.1 Music"},
    {1599, "7.1 Music"},
    {1847, "8.0 Music"},
    {1855, "8.1 Music"},
    {2367, "7.1 Top Center"},
    {8511, "7.1 Top Front"},
    {20543, "7.1 Top Stereo"},
    {0x2D033, "8.0 Cube"},
    {0x6F03F, "10.2"},
    {0x6F0FF, "12.2"},
    {0x780000, "B-Format"},
    {0x180003F, "7.1 Top Side"},
    {0x6000037, "7.0 Back"},
    {0x600003F, "7.1 Back"},
    {0x6000137, "8.0 Back"},
};

// Searched by type in speakerMaskFromVstArrangementType and by mask in
// vstArrangementTypeFromSpeakerMask; the mask 0 of type -1 makes an empty mask convert to the
// empty type.
struct VstTypedLayout {
    int32_t type;
    SpeakerMask mask;
};

// VST 2 arrangement types with a mask of their own, in type order.
constexpr VstTypedLayout kVstTypedLayouts[] = {
    {-1, 0},    {0, 4},     {1, 3},     {6, 7},     {7, 259},      {8, 15},   {9, 267},
    {10, 263},  {11, 51},   {12, 271},  {13, 59},   {14, 55},      {15, 63},  {16, 311},
    {17, 1587}, {18, 319},  {19, 1595}, {20, 247},  {21, 1591},    {22, 255}, {23, 1599},
    {24, 503},  {25, 1847}, {26, 511},  {27, 1855}, {28, 0x6F03F},
};

// Candidate lists per channel count, 0 to 12 (the table's masks by count).
constexpr SpeakerMask kCandidates0[] = {0};
constexpr SpeakerMask kCandidates1[] = {4};
constexpr SpeakerMask kCandidates2[] = {3};
// Each list holds the kVstTypedLayouts masks with that many bits set, in type order: for three
// channels, type 6 gives 7 and type 7 gives 259.
constexpr SpeakerMask kCandidates3[] = {7, 259};
constexpr SpeakerMask kCandidates4[] = {15, 267, 263, 51};
constexpr SpeakerMask kCandidates5[] = {271, 59, 55};
constexpr SpeakerMask kCandidates6[] = {63, 311, 1587};
constexpr SpeakerMask kCandidates7[] = {319, 1595, 247, 1591};
constexpr SpeakerMask kCandidates8[] = {255, 1599, 503, 1847};
constexpr SpeakerMask kCandidates9[] = {511, 1855};
constexpr SpeakerMask kCandidates12[] = {0x6F03F};

// Indexed by channel count, so there are 13 entries; 10 and 11 channels have no typed layout and
// get empty spans.
constexpr std::span<const SpeakerMask> kCandidates[] = {
    kCandidates0, kCandidates1, kCandidates2,  kCandidates3, kCandidates4,
    kCandidates5, kCandidates6, kCandidates7,  kCandidates8, kCandidates9,
    {},           {},           kCandidates12,
};

} // namespace

int speakerMaskChannelCount(SpeakerMask mask) {
    return std::popcount(mask);
}

SpeakerMask speakerMaskFromArrangement(Vst3SpeakerArrangement arrangement) {
    // Only an arrangement that is the mono speaker alone becomes the centre bit; alongside other
    // speakers, bit 19 falls outside both masks below and is dropped.
    if (arrangement == kVst3MonoSpeaker)
        return SPEAKER_MASK_MONO;
    // Arrangement bit 19 (mono) has no mask bit; the bits above it move down one.
    auto low = static_cast<SpeakerMask>(arrangement & kLowSpeakerBits);
    // Arrangement bits 20-27 land on mask bits 19-26: 7.1 Top Side as arrangement 0x300003F gives
    // 0x3F | 0x1800000 = 0x180003F.
    auto high = static_cast<SpeakerMask>((arrangement & kHighArrangementBits) >> 1);
    return low | high;
}

Vst3SpeakerArrangement arrangementFromSpeakerMask(SpeakerMask mask) {
    // A VST 3 host sees one channel as the mono speaker, never as the centre.
    if (mask == SPEAKER_MASK_MONO)
        return kVst3MonoSpeaker;
    // The inverse of the shift above: 0x180003F gives 0x3F | 0x3000000, and mask bits 27-31 fall
    // outside both masks and are lost.
    return static_cast<Vst3SpeakerArrangement>(mask & kLowSpeakerBits) |
           (static_cast<Vst3SpeakerArrangement>(mask & kHighMaskBits) << 1);
}

const char* speakerMaskName(SpeakerMask mask) {
    for (const NamedLayout& layout : kNamedLayouts)
        if (layout.mask == mask)
            return layout.name;
    return "Unknown";
}

SpeakerMask speakerMaskFromVstArrangementType(int32_t type, int32_t channelCount) {
    for (const VstTypedLayout& layout : kVstTypedLayouts)
        if (layout.type == type)
            return layout.mask;
    // Types without a mask of their own fall back by channel parity: type 2 with 5 channels gives
    // the mono mask, with 6 channels the stereo mask.
    return (channelCount & 1) ? SPEAKER_MASK_MONO : SPEAKER_MASK_STEREO;
}

int32_t vstArrangementTypeFromSpeakerMask(SpeakerMask mask) {
    for (const VstTypedLayout& layout : kVstTypedLayouts)
        if (layout.mask == mask)
            return layout.type;
    // A mask no type names falls back by its bit count: 8.0 Cube, 0x2D033, has 8 bits set and so
    // reports the stereo type.
    return (speakerMaskChannelCount(mask) & 1) ? kVst2SpeakerArrMono : kVst2SpeakerArrStereo;
}

std::span<const SpeakerMask> speakerMaskCandidates(int channelCount) {
    // Counts below 0 or above 12 get an empty span, as 10 and 11 do through the table.
    if (channelCount < 0 || channelCount >= static_cast<int>(std::size(kCandidates)))
        return {};
    return kCandidates[channelCount];
}

} // namespace tinelo
