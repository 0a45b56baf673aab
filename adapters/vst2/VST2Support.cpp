/*
 * Converts between the instrument and a VST 2 host's records: it derives an effect id from the
 * instrument, labels pins by one-based channel numbers, and turns the host's VstTimeInfo into the
 * instrument's TimeInfo. The functions keep no state. Only vst2FillTimeInfo calls another of them,
 * vst2FrameRate, for its SMPTE fields.
 */
#include "adapters/vst2/VST2Support.h"

#include <cstdio>
#include <cstring>

namespace tinelo {

VstInt32 vst2UniqueId(PluginInterface* plugin) {
    const char* vstid = plugin->getDescriptor("vstid");
    // A descriptor of four or more characters gives the id from its first four, the first
    // character in the top byte: "ABCD" gives 0x41424344. Characters past the fourth are ignored,
    // and a shorter descriptor falls through.
    if (vstid && std::strlen(vstid) >= 4) {
        const auto* c = reinterpret_cast<const unsigned char*>(vstid);
        return static_cast<VstInt32>((std::uint32_t(c[0]) << 24) | (c[1] << 16) | (c[2] << 8) |
                                     c[3]);
    }
    std::uint8_t bytes[4] = {};
    // When the extension call succeeds, its four bytes are taken in the machine's own byte order.
    if (plugin->extension("vstuid", bytes, 4, EXT_WRITE)) {
        VstInt32 id;
        std::memcpy(&id, bytes, 4);
        return id;
    }
    // FNV-1a over the name: stable across runs and builds.
    std::uint32_t hash = 2166136261u;
    // A null or empty name leaves the hash at its starting value, so every such instrument gets
    // the same id.
    for (const char* p = plugin->getName(); p && *p; ++p)
        hash = (hash ^ static_cast<unsigned char>(*p)) * 16777619u;
    return static_cast<VstInt32>(hash ^ 0x71767478u);
}

// index is the zero-based first channel and width the channel count: an input with index 4 and
// width 6 gives "In 5-10" and "I5-10", and an output with index 2 and width 2 gives "Out 3/4".
void vst2FillPinProperties(VstPinProperties* properties, bool input, VstInt32 index, VstInt32 width,
                           VstInt32 arrangementType) {
    std::memset(properties, 0, sizeof *properties);
    const char* longPrefix = input ? "In" : "Out";
    const char* shortPrefix = input ? "I" : "O";
    const int first = index + 1;
    char shortLabel[32];
    if (width == 1) {
        std::snprintf(properties->label, sizeof properties->label, "%s %d", longPrefix, first);
        std::snprintf(shortLabel, sizeof shortLabel, "%s%d", shortPrefix, first);
    } else if (width == 2) {
        std::snprintf(properties->label, sizeof properties->label, "%s %d/%d", longPrefix, first,
                      index + 2);
        std::snprintf(shortLabel, sizeof shortLabel, "%s%d/%d", shortPrefix, first, index + 2);
    } else {
        std::snprintf(properties->label, sizeof properties->label, "%s %d-%d", longPrefix, first,
                      index + width);
        std::snprintf(shortLabel, sizeof shortLabel, "%s%d-%d", shortPrefix, first, index + width);
    }
    // A short label too long for its field falls back to the first channel alone, "I5" instead of
    // "I5-10".
    if (std::strlen(shortLabel) >= sizeof properties->shortLabel)
        std::snprintf(shortLabel, sizeof shortLabel, "%s%d", shortPrefix, first);
    // Cut to the field by the precision, which the compiler can see, not by the size alone.
    std::snprintf(properties->shortLabel, sizeof properties->shortLabel, "%.*s",
                  static_cast<int>(sizeof properties->shortLabel - 1), shortLabel);

    // Only a width of 2 is flagged stereo; every pin is marked active and described by its speaker
    // arrangement.
    properties->flags = kVstPinIsActive | kVstPinUseSpeaker | (width == 2 ? kVstPinIsStereo : 0);
    properties->arrangementType = arrangementType;
}

TimeInfoFrameRate vst2FrameRate(VstInt32 rate) {
    // Each SMPTE rate becomes a whole base rate plus flags: 29.97 drop-frame is 30 with pull-down
    // and drop, the film rates count as 24, and an unknown rate counts as 25, the same as the
    // default.
    switch (rate) {
    case kVstSmpte24fps:
    case kVstSmpteFilm16mm:
    case kVstSmpteFilm35mm: return {24, 0};
    case kVstSmpte25fps: return {25, 0};
    case kVstSmpte2997fps: return {30, TIME_FRAME_RATE_PULL_DOWN};
    case kVstSmpte30fps: return {30, 0};
    case kVstSmpte2997dfps: return {30, TIME_FRAME_RATE_PULL_DOWN | TIME_FRAME_RATE_DROP};
    case kVstSmpte30dfps: return {30, TIME_FRAME_RATE_DROP};
    case kVstSmpte239fps: return {24, TIME_FRAME_RATE_PULL_DOWN};
    case kVstSmpte249fps: return {25, TIME_FRAME_RATE_PULL_DOWN};
    case kVstSmpte599fps: return {60, TIME_FRAME_RATE_PULL_DOWN};
    case kVstSmpte60fps: return {60, 0};
    default: return {25, 0};
    }
}

bool vst2FillTimeInfo(const VstTimeInfo* host, TimeInfo& out) {
    // Defaults; continousTimeSamples is the caller's and stays as it was.
    out.state = 0;
    out.sampleRate = 44100.0;
    out.projectTimeSamples = 0;
    out.systemTime = 0;
    out.projectTimeMusic = 0.0;
    out.barPositionMusic = 0.0;
    out.cycleStartMusic = 0.0;
    out.cycleEndMusic = 0.0;
    out.tempo = 120.0;
    out.timeSigNumerator = 4;
    out.timeSigDenominator = 4;
    out.chord = {};
    out.smpteOffsetSubframes = 0;
    out.frameRate = {25, 0};
    out.samplesToNextClock = 0;

    // Returns false for a missing record or a sample rate that is not positive, NaN included,
    // since the negated comparison catches it.
    if (!host || !(host->sampleRate > 0.0))
        return false;

    const VstInt32 flags = host->flags;
    if (flags & kVstTransportPlaying)
        out.state |= TIME_INFO_PLAYING;
    if (flags & kVstTransportCycleActive)
        out.state |= TIME_INFO_CYCLE_ACTIVE;
    if (flags & kVstTransportRecording)
        out.state |= TIME_INFO_RECORDING;
    out.sampleRate = host->sampleRate;
    // The cast drops the fractional part of the host's sample position.
    out.projectTimeSamples = static_cast<std::int64_t>(host->samplePos);

    // Each flag below copies its own fields and sets its own state bit. A field whose flag is
    // clear keeps its default, so a host that marks only tempo, at 140, leaves 4/4 with no
    // time-signature bit.
    if (flags & kVstClockValid) {
        out.samplesToNextClock = host->samplesToNextClock;
        out.state |= TIME_INFO_CLOCK_VALID;
    }
    if (flags & kVstNanosValid) {
        out.systemTime = static_cast<std::int64_t>(host->nanoSeconds);
        out.state |= TIME_INFO_SYSTEM_TIME_VALID;
    }
    if (flags & kVstCyclePosValid) {
        out.cycleStartMusic = host->cycleStartPos;
        out.cycleEndMusic = host->cycleEndPos;
        out.state |= TIME_INFO_CYCLE_VALID;
    }
    if (flags & kVstTempoValid) {
        out.tempo = host->tempo;
        out.state |= TIME_INFO_TEMPO_VALID;
    }
    if (flags & kVstTimeSigValid) {
        out.timeSigNumerator = host->timeSigNumerator;
        out.timeSigDenominator = host->timeSigDenominator;
        out.state |= TIME_INFO_TIME_SIG_VALID;
    }
    if (flags & kVstPpqPosValid) {
        out.projectTimeMusic = host->ppqPos;
        out.state |= TIME_INFO_PROJECT_TIME_MUSIC_VALID;
    }
    if (flags & kVstBarsValid) {
        out.barPositionMusic = host->barStartPos;
        out.state |= TIME_INFO_BAR_POSITION_VALID;
    }
    if (flags & kVstSmpteValid) {
        out.smpteOffsetSubframes = host->smpteOffset;
        out.frameRate = vst2FrameRate(host->smpteFrameRate);
        out.state |= TIME_INFO_SMPTE_VALID;
    }
    return true;
}

} // namespace tinelo
