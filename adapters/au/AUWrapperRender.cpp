// AUWrapper while the unit runs: rendering per time slice, MIDI, and the
// transport record the instrument asks for.
#include <algorithm>
#include <cstring>

#include "adapters/au/AUWrapper.h"

namespace tinelo {

OSStatus AUWrapper::RenderBus(AudioUnitRenderActionFlags& ioActionFlags,
                              const AudioTimeStamp& inTimeStamp, UInt32 inBusNumber,
                              UInt32 inNumberFrames) {
    // Bus numbers index busRendered, so any number from 1024 up is refused by throwing the status.
    if (inBusNumber >= static_cast<UInt32>(kMaxOutputBuses))
        throw static_cast<OSStatus>(kAudioUnitErr_InvalidElement);
    const HostCallbackInfo& host = GetHostCallbackInfo();

    // 1. Position and SMPTE of this slice.
    samplePosition = static_cast<std::int64_t>(inTimeStamp.mSampleTime);
    renderSmpteTime = inTimeStamp.mSMPTETime;

    // 2. The first pull in a slice renders every bus at once.
    if (!busRendered[inBusNumber]) {
        if (host.beatAndTempoProc) {
            Float64 tempo = 0;
            // Only the tempo is asked for, with null for the beat; if the call fails the
            // instrument keeps its previous tempo.
            if (host.beatAndTempoProc(host.hostUserData, nullptr, &tempo) == noErr)
                plugin->setTempo(tempo);
        }
        if (host.transportStateProc) {
            Boolean playing = true, changed = false, cycling = false;
            Float64 sample = 0, cycleStart = 0, cycleEnd = 0;
            if (host.transportStateProc(host.hostUserData, &playing, &changed, &sample, &cycling,
                                        &cycleStart, &cycleEnd) == noErr) {
                plugin->setPlaying(playing != 0);
                // The host's transport position replaces the time stamp's position for this
                // render.
                samplePosition = static_cast<std::int64_t>(sample);
            }
        }

        // Outputs without a render buffer (an instrument that is not a
        // synthesizer has none) get no pointer rather than a stale one.
        float* channels[kMaxOutputBuses];
        // The instrument's output count is clamped to between 0 and 1024, and each output with no
        // render buffer gets null.
        const std::size_t outputs = std::min<std::size_t>(
            static_cast<std::size_t>(std::max(plugin->getNumOutputs(), 0)), kMaxOutputBuses);
        for (std::size_t i = 0; i < outputs; ++i)
            channels[i] = i < renderBuffers.size() ? renderBuffers[i].data() : nullptr;
        plugin->process(samplePosition, channels, channels, 1,
                        static_cast<std::int32_t>(inNumberFrames));

        checkLatency();
        // Only buses the kit has are flagged, and never more than 1024.
        const UInt32 buses = std::min<UInt32>(Outputs().GetNumberOfElements(), kMaxOutputBuses);
        std::fill(busRendered, busRendered + buses, true);
    }

    // 3. Copy this bus out through the channel map of its layout.
    AUOutputElement* output = GetOutput(inBusNumber);
    if (!output)
        throw static_cast<OSStatus>(kAudioUnitErr_InvalidElement);
    AudioBufferList& list = output->GetBufferList();
    const UInt32 n = list.mNumberBuffers;
    for (UInt32 j = 0; j < n; ++j) {
        // Render buffers are laid out bus after bus, n channels each: with stereo buses, channel 0
        // of bus 1 reads buffer 2 and channel 1 reads buffer 3.
        const std::size_t source = static_cast<std::size_t>(n) * inBusNumber + j;
        // A channel is copied only when j is inside the map and its entry names a buffer of this
        // bus; with the map 0 to 7, channel j goes to buffer j.
        const bool mapped = j < static_cast<UInt32>(kAUChannelMapSize) &&
                            outputChannelMap[j] >= 0 &&
                            static_cast<UInt32>(outputChannelMap[j]) < n;
        if (!mapped)
            continue; // a channel the maps do not cover has no rendering to come from
        auto* dest = static_cast<float*>(list.mBuffers[outputChannelMap[j]].mData);
        // A source that is missing or shorter than the slice zero-fills the destination, so it
        // never carries stale samples.
        if (source < renderBuffers.size() && inNumberFrames <= renderBuffers[source].size())
            std::memcpy(dest, renderBuffers[source].data(), inNumberFrames * sizeof(float));
        else
            std::memset(dest, 0, inNumberFrames * sizeof(float));
    }

    // 4.
    busRendered[inBusNumber] = false;
    // The output is always marked as not silent, even when it was zero-filled.
    ioActionFlags &= ~kAudioUnitRenderAction_OutputIsSilence;
    return noErr;
}

OSStatus AUWrapper::HandleMidiEvent(UInt8 status, UInt8 channel, UInt8 data1, UInt8 data2,
                                    UInt32 startFrame) {
    if (!plugin->wantsMidi())
        return noErr;
    MidiEvent event{};
    event.frameOffset = static_cast<std::int32_t>(startFrame);
    event.port = 0;
    // Status and channel are merged into one byte: a note-on status of 0x90 with channel 3 gives
    // 0x93. The event is queued at its frame offset within the slice.
    event.bytes[0] = static_cast<std::uint8_t>(status | channel);
    event.bytes[1] = data1;
    event.bytes[2] = data2;
    plugin->queueMidi(&event, 1);
    return noErr;
}

OSStatus AUWrapper::HandleSysEx(const UInt8* data, UInt32 length) {
    // SysEx is passed on with -1 as the first argument, without the wantsMidi check that
    // HandleMidiEvent makes.
    plugin->handleSysEx(-1, data, static_cast<std::int32_t>(length));
    return noErr;
}

namespace {

// Turns the kit's SMPTE type into a frame count plus flags: 29.97 becomes 30 with pull-down,
// 23.976 becomes 24 with pull-down, and the drop types add the drop flag.
TimeInfoFrameRate frameRateOfSmpteType(UInt32 type) {
    switch (type) {
    case kSMPTETimeType24: return {24, 0};
    case kSMPTETimeType25: return {25, 0};
    case kSMPTETimeType30Drop: return {30, TIME_FRAME_RATE_DROP};
    case kSMPTETimeType30: return {30, 0};
    case kSMPTETimeType2997: return {30, TIME_FRAME_RATE_PULL_DOWN};
    case kSMPTETimeType2997Drop: return {30, TIME_FRAME_RATE_PULL_DOWN | TIME_FRAME_RATE_DROP};
    case kSMPTETimeType60: return {60, 0};
    case kSMPTETimeType5994: return {60, TIME_FRAME_RATE_PULL_DOWN};
    case kSMPTETimeType60Drop: return {60, TIME_FRAME_RATE_DROP};
    case kSMPTETimeType5994Drop: return {60, TIME_FRAME_RATE_PULL_DOWN | TIME_FRAME_RATE_DROP};
    case kSMPTETimeType2398: return {24, TIME_FRAME_RATE_PULL_DOWN};
    default: return {25, 0}; // 50 frames and unknown types
    }
}

} // namespace

std::int32_t AUWrapper::auTimeInfoCallback(PluginInterface*, void* context, const char*, void* data,
                                           std::int32_t size, std::int32_t) {
    // A null or too-small buffer returns 0 and is left untouched. Otherwise every field except
    // continousTimeSamples is reset and 1 is returned.
    if (!data || size < static_cast<std::int32_t>(sizeof(TimeInfo)))
        return 0;
    AUWrapper* wrapper = static_cast<AUWrapper*>(context);
    auto& info = *static_cast<TimeInfo*>(data);
    const HostCallbackInfo& host = wrapper->GetHostCallbackInfo();

    // 2. Defaults; continousTimeSamples stays as the caller passed it.
    info.state = 0;
    info.sampleRate = wrapper->outputSampleRate();
    info.projectTimeSamples = 0;
    info.systemTime = 0;
    info.projectTimeMusic = 0;
    info.barPositionMusic = 0;
    info.cycleStartMusic = 0;
    info.cycleEndMusic = 0;
    info.chord = {};
    info.smpteOffsetSubframes = 0;
    info.samplesToNextClock = 0;
    // If the host answers nothing, the instrument sees 120 BPM in 4/4 at 25 frames per second.
    info.tempo = 120.0;
    info.timeSigNumerator = 4;
    info.timeSigDenominator = 4;
    info.frameRate = {25, 0};

    // 3-5. What the host answers.
    if (host.beatAndTempoProc) {
        Float64 beat = 0, tempo = 0;
        // Each host procedure is optional; its fields and valid flags change only when the
        // procedure exists and returns noErr.
        if (host.beatAndTempoProc(host.hostUserData, &beat, &tempo) == noErr) {
            info.projectTimeMusic = beat;
            info.tempo = tempo;
            info.state |= TIME_INFO_PROJECT_TIME_MUSIC_VALID | TIME_INFO_TEMPO_VALID;
        }
    }
    if (host.musicalTimeLocationProc) {
        UInt32 toNextBeat = 0, denominator = 0;
        Float32 numerator = 0;
        Float64 downBeat = 0;
        if (host.musicalTimeLocationProc(host.hostUserData, &toNextBeat, &numerator, &denominator,
                                         &downBeat) == noErr) {
            // The host's numerator is a float and is truncated here: 6.0 becomes 6.
            info.timeSigNumerator = static_cast<std::int32_t>(numerator);
            info.timeSigDenominator = static_cast<std::int32_t>(denominator);
            info.barPositionMusic = downBeat;
            info.state |= TIME_INFO_TIME_SIG_VALID | TIME_INFO_BAR_POSITION_VALID;
        }
    }
    if (host.transportStateProc) {
        Boolean playing = true, changed = false, cycling = false;
        Float64 sample = 0, cycleStart = 0, cycleEnd = 0;
        if (host.transportStateProc(host.hostUserData, &playing, &changed, &sample, &cycling,
                                    &cycleStart, &cycleEnd) == noErr) {
            info.projectTimeSamples = static_cast<std::int64_t>(sample);
            info.cycleStartMusic = cycleStart;
            info.cycleEndMusic = cycleEnd;
            // The cycle is flagged valid whenever the transport answers; playing and cycling add
            // their own flags.
            info.state |= TIME_INFO_CYCLE_VALID;
            if (playing)
                info.state |= TIME_INFO_CYCLE_VALID | TIME_INFO_PLAYING;
            if (cycling)
                info.state |= TIME_INFO_CYCLE_ACTIVE;
        }
    }

    // 6-7. Frame rate from the last render's time stamp.
    info.frameRate = frameRateOfSmpteType(wrapper->renderSmpteTime.mType);
    info.state |= TIME_INFO_SMPTE_VALID;
    return 1;
}

} // namespace tinelo
