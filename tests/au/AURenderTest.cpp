/*
 * Checks the Audio Unit render path against the instrument run on its own. Notes sent through the
 * unit's entry must give the same samples as createPlugin() driven by hand over six 256-frame
 * slices. Further cases cover several buses sharing one rendering per slice, and host callbacks
 * and SMPTE types feeding the TimeInfo that the instrument reads back. Others cover refusals
 * before Initialize or past the maximum slice length, and MIDI and rendering that allocate
 * nothing. Slices are gathered channel by channel with append and compared as whole vectors, so a
 * single differing sample fails.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "adapters/common/BufferFrames.h"
#include "tests/support/AUHost.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/Levels.h"

using namespace tinelo;

namespace {

// kSlice × kSlices gives 1536 frames per run. The AU tests and renderDirectly cut it into the same
// 256-frame slices, so their sample times line up.
constexpr UInt32 kSlice = 256;
constexpr int kSlices = 6;
using Channels = std::vector<std::vector<float>>;
using test::energy;

// Resizes all to the slice's channel count (two empty vectors on the first call) and appends each
// channel after the earlier slices. Channels in all beyond the slice's count would be dropped by
// the resize.
void append(Channels& all, const Channels& slice) {
    all.resize(slice.size());
    for (std::size_t c = 0; c < slice.size(); ++c)
        all[c].insert(all[c].end(), slice[c].begin(), slice[c].end());
}

// The instrument on its own: what the wrapper should deliver on bus 0.
Channels renderDirectly(std::uint8_t status) {
    // This is the same note as the AU tests (key 60, velocity 100, frame 17). It is queued before
    // the first process call, so it lands 17 frames into slice 0.
    PluginInterface* plugin = createPlugin();
    plugin->setSampleRate(44100.0f);
    plugin->setBlockSize(1156);
    plugin->resume();
    Channels out(2, std::vector<float>(kSlice * kSlices));
    MidiEvent e{};
    e.frameOffset = 17;
    e.bytes[0] = status;
    e.bytes[1] = 60;
    e.bytes[2] = 100;
    plugin->queueMidi(&e, 1);
    for (int s = 0; s < kSlices; ++s) {
        // One pointer array serves as both input and output, each pointer aimed at the slice's
        // place in out, so the six calls write one contiguous rendering.
        float* channels[2] = {out[0].data() + s * kSlice, out[1].data() + s * kSlice};
        plugin->process(s * kSlice, channels, channels, 1, kSlice);
    }
    plugin->release();
    return out;
}

} // namespace

TEST(AURender, NotesThroughTheEntryMatchTheInstrumentDrivenDirectly) {
    AUHost host;
    ASSERT_EQ(host.open(), noErr);
    ASSERT_EQ(host.initialize(), noErr);
    EXPECT_EQ(host.midi(0x93, 60, 100, 17), noErr); // channel 3 travels with the status

    Channels all;
    for (int s = 0; s < kSlices; ++s) {
        Channels slice(2);
        // The flags start with the silence bit set, so the check below proves that render cleared
        // it on each of the six slices.
        AudioUnitRenderActionFlags flags = kAudioUnitRenderAction_OutputIsSilence;
        ASSERT_EQ(host.render(0, kSlice, s * kSlice, slice, &flags), noErr);
        EXPECT_EQ(flags & kAudioUnitRenderAction_OutputIsSilence, 0u);
        append(all, slice);
    }
    // Energy above 1e-6 on both channels rules out passing on two equally silent renderings.
    EXPECT_GT(energy(all[0]), 1e-6);
    EXPECT_GT(energy(all[1]), 1e-6);
    // The status byte, key, velocity and frame offset match the host's midi call, so the
    // comparison is exact, sample for sample.
    const Channels direct = renderDirectly(0x93);
    EXPECT_EQ(all[0], direct[0]);
    EXPECT_EQ(all[1], direct[1]);
}

TEST(AURender, TwoBusesPulledInReverseShareOneRendering) {
    AUHost single, twoBuses;
    for (AUHost* host : {&single, &twoBuses}) {
        ASSERT_EQ(host->open(), noErr);
    }
    ASSERT_EQ(twoBuses.set<UInt32>(kAudioUnitProperty_ElementCount, 2, kAudioUnitScope_Output),
              noErr);
    // Bus 1 is given two channels even though the instrument renders a single bus.
    ASSERT_EQ(twoBuses.setOutputChannels(1, 2), noErr);
    for (AUHost* host : {&single, &twoBuses}) {
        ASSERT_EQ(host->initialize(), noErr); // two buses fall back to the instrument's one
        host->midi(0x90, 64, 110, 0);
    }

    Channels reference, bus0, bus1;
    for (int s = 0; s < 3; ++s) {
        Channels a(2), b0(2), b1(2);
        ASSERT_EQ(single.render(0, kSlice, s * kSlice, a), noErr);
        // Bus 1 is pulled before bus 0 in every slice, so its pull must run the slice's rendering
        // and bus 0's pull must reuse it. Rendering twice would step the instrument two blocks per
        // slice, and bus0 would drift away from reference.
        ASSERT_EQ(twoBuses.render(1, kSlice, s * kSlice, b1), noErr);
        ASSERT_EQ(twoBuses.render(0, kSlice, s * kSlice, b0), noErr);
        append(reference, a);
        append(bus0, b0);
        append(bus1, b1);
    }
    EXPECT_GT(energy(reference[0]), 1e-6);
    EXPECT_EQ(bus0, reference); // one rendering per slice, whichever bus is pulled first
    EXPECT_EQ(energy(bus1[0]) + energy(bus1[1]), 0.0); // the instrument has no second bus
}

// The slice is told by the flags alone: a bus that keeps its flag from a slice
// in which it was not pulled is served from that rendering, without a new one.
TEST(AURender, BusSkippedInASliceIsServedFromTheLastRendering) {
    AUHost single, twoBuses;
    for (AUHost* host : {&single, &twoBuses})
        ASSERT_EQ(host->open(), noErr);
    ASSERT_EQ(twoBuses.set<UInt32>(kAudioUnitProperty_ElementCount, 2, kAudioUnitScope_Output),
              noErr);
    for (AUHost* host : {&single, &twoBuses}) {
        ASSERT_EQ(host->initialize(), noErr);
        host->midi(0x90, 64, 110, 0);
    }

    Channels first(2), second(2);
    // These are the reference blocks: the instrument's block for frames 0–255, then its next
    // block.
    ASSERT_EQ(single.render(0, kSlice, 0, first), noErr);
    ASSERT_EQ(single.render(0, kSlice, kSlice, second), noErr);

    Channels bus0(2), bus1(2);
    ASSERT_EQ(twoBuses.render(0, kSlice, 0, bus0), noErr); // renders; bus 1 keeps its flag
    EXPECT_EQ(bus0, first);
    ASSERT_EQ(twoBuses.render(1, kSlice, kSlice, bus1), noErr); // copied, no rendering
    // Trace: the pull at 0 renders block one, and the bus 1 pull at kSlice only copies. This pull
    // at 2·kSlice therefore renders block two, because the copy did not advance the instrument.
    ASSERT_EQ(twoBuses.render(0, kSlice, 2 * kSlice, bus0), noErr);
    EXPECT_EQ(bus0, second); // the instrument's second block, not its third
}

TEST(AURender, HostCallbacksFeedTempoTransportAndTheTimeRecord) {
    struct Transport {
        // Tolerates a null beat pointer; the tempo is written in every case.
        static OSStatus beatAndTempo(void*, Float64* beat, Float64* tempo) {
            if (beat)
                *beat = 8.5;
            *tempo = 99.0;
            return noErr;
        }
        static OSStatus musicalTime(void*, UInt32* toNext, Float32* numerator, UInt32* denominator,
                                    Float64* down) {
            *toNext = 10;
            *numerator = 6.9f;
            *denominator = 8;
            *down = 6.0;
            return noErr;
        }
        static OSStatus transport(void*, Boolean* playing, Boolean* changed, Float64* sample,
                                  Boolean* cycling, Float64* start, Float64* end) {
            *playing = true;
            *changed = false;
            *sample = 100.7;
            *cycling = true;
            *start = 4.0;
            *end = 12.0;
            return noErr;
        }
    };
    AUHost host;
    ASSERT_EQ(host.open(), noErr);
    // The first field is the user data, handed back as the void* argument that each callback
    // ignores.
    HostCallbackInfo callbacks{nullptr, Transport::beatAndTempo, Transport::musicalTime,
                               Transport::transport};
    ASSERT_EQ(host.set(kAudioUnitProperty_HostCallbacks, callbacks), noErr);
    ASSERT_EQ(host.initialize(), noErr);
    Channels slice(2);
    // The render runs the callbacks, which is how tempo and play state reach the instrument before
    // they are read.
    ASSERT_EQ(host.render(0, 64, 5000, slice), noErr);
    EXPECT_EQ(host.plugin()->getTempo(), 99.0);
    EXPECT_TRUE(host.plugin()->isPlaying());

    TimeInfo info{};
    info.continousTimeSamples = 5;
    // callHost returns 1 when it fills a record of exactly sizeof(TimeInfo). continousTimeSamples,
    // set to 5 beforehand, reads back as 5, so the call leaves that field alone.
    ASSERT_EQ(host.plugin()->callHost(HOST_GET_TIME_INFO, "", &info, sizeof info, EXT_WRITE), 1);
    // The state word is compared whole, so any flag set or missing beyond these fails.
    EXPECT_EQ(info.state, 0x600u | 0x2800u | 0x1002u | 4u | 0x4000u);
    EXPECT_EQ(info.sampleRate, 44100.0);
    EXPECT_EQ(info.projectTimeMusic, 8.5);
    EXPECT_EQ(info.tempo, 99.0);
    // The callback's numerator of 6.9 arrives as 6, with the fraction dropped. Likewise the
    // transport's sample of 100.7 becomes a projectTimeSamples of 100.
    EXPECT_EQ(info.timeSigNumerator, 6);
    EXPECT_EQ(info.timeSigDenominator, 8);
    EXPECT_EQ(info.barPositionMusic, 6.0);
    EXPECT_EQ(info.projectTimeSamples, 100);
    EXPECT_EQ(info.cycleStartMusic, 4.0);
    EXPECT_EQ(info.cycleEndMusic, 12.0);
    EXPECT_EQ(info.continousTimeSamples, 5);
    // A size other than sizeof(TimeInfo), here 111, is refused with 0.
    EXPECT_EQ(host.plugin()->callHost(HOST_GET_TIME_INFO, "", &info, 111, EXT_WRITE), 0);
}

TEST(AURender, SmpteTypeOfTheLastRenderGivesTheFrameRate) {
    struct Case {
        UInt32 type;
        uint32_t fps;
        uint32_t flags;
    };
    // Unlisted types fall back: 99 gives 25 fps with no flags, just as types 1, 10 and 12 do.
    const Case cases[] = {
        {0, 24, 0}, {1, 25, 0}, {2, 30, 2}, {3, 30, 0},  {4, 30, 1},  {5, 30, 3},  {6, 60, 0},
        {7, 60, 1}, {8, 60, 2}, {9, 60, 3}, {10, 25, 0}, {11, 24, 1}, {12, 25, 0}, {99, 25, 0},
    };
    AUHost host;
    ASSERT_EQ(host.open(), noErr);
    ASSERT_EQ(host.initialize(), noErr);
    for (const Case& c : cases) {
        Channels slice(2);
        // The last argument is the SMPTE type carried by the time stamp. Each render replaces the
        // frame rate that the following callHost reads.
        ASSERT_EQ(host.render(0, 32, 0, slice, nullptr, c.type), noErr);
        TimeInfo info{};
        ASSERT_EQ(host.plugin()->callHost(HOST_GET_TIME_INFO, "", &info, sizeof info, EXT_WRITE),
                  1);
        EXPECT_EQ(info.frameRate.framesPerSecond, c.fps) << c.type;
        EXPECT_EQ(info.frameRate.flags, c.flags) << c.type;
        // With no host callbacks, only the SMPTE flag is set and the tempo stays at 120.
        EXPECT_EQ(info.state, TIME_INFO_SMPTE_VALID); // no host callbacks
        EXPECT_EQ(info.tempo, 120.0);
    }
}

TEST(AURender, RenderAndMidiWaitForInitialize) {
    AUHost host;
    ASSERT_EQ(host.open(), noErr);
    Channels slice(2);
    EXPECT_EQ(host.render(0, 32, 0, slice), kAudioUnitErr_Uninitialized);
    EXPECT_EQ(host.midi(0x90, 60, 100, 0), kAudioUnitErr_Uninitialized);
    ASSERT_EQ(host.initialize(), noErr);
    EXPECT_EQ(host.reset(), noErr);
    EXPECT_EQ(host.render(0, 32, 0, slice), noErr);
    // 5000 frames exceed the unit's maximum frames per slice, so that slice is refused while 32
    // frames pass.
    EXPECT_EQ(host.render(0, 5000, 0, slice), kAudioUnitErr_TooManyFramesToProcess);
}

// The render thread allocates nothing: MIDI and rendering, the first slice included.
TEST(AURender, MidiAndRenderingAllocateNothing) {
    AUHost host;
    ASSERT_EQ(host.open(), noErr);
    ASSERT_EQ(host.initialize(), noErr);
    Channels all, slice(2);
    // The buffer list is built once, outside the counted region, so only midi and render
    // themselves are measured.
    AUHost::BufferList buffers = AUHost::bufferList(slice, kSlice);
    for (int s = 0; s < kSlices; ++s) {
        const int allocations = test::allocationsDuring([&] {
            // The note goes in inside slice 0's counted region, so queuing MIDI is measured as
            // well.
            if (s == 0) {
                ASSERT_EQ(host.midi(0x93, 60, 100, 17), noErr);
            }
            ASSERT_EQ(host.render(0, kSlice, s * kSlice, buffers.list()), noErr);
        });
        EXPECT_EQ(allocations, 0) << "slice " << s;
        append(all, slice);
    }
    // Rendering into the prebuilt buffers must still equal the instrument driven directly.
    EXPECT_EQ(all, renderDirectly(0x93));
}

// A host may ask for any number of frames a slice. The unit holds it to a sane length, which
// the host reads back, so Initialize makes the render buffers (the kit's and the wrapper's)
// at once. A slice of that length renders, its MIDI at its frame, without allocating; a
// longer one is refused like any slice past the maximum.
TEST(AURender, AnyMaximumFramesPerSliceIsHeldToASaneLength) {
    // kLongestBufferFrames is the cap to which every larger request is clamped.
    constexpr auto kLongest = static_cast<UInt32>(kLongestBufferFrames);
    struct Case {
        UInt32 asked;
        UInt32 held;
    };
    // UInt32's maximum, INT32's maximum and 2^28 all clamp to kLongest, and so does one past it.
    // kLongest itself and 512 stay as asked.
    const Case cases[] = {
        {4'294'967'295u, kLongest}, {2'147'483'647u, kLongest}, {268'435'456u, kLongest},
        {kLongest + 1, kLongest},   {kLongest, kLongest},       {512, 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "asked for " << c.asked);
        AUHost host;
        ASSERT_EQ(host.open(), noErr);
        ASSERT_EQ(host.set<UInt32>(kAudioUnitProperty_MaximumFramesPerSlice, c.asked), noErr);
        UInt32 held = 0;
        ASSERT_EQ(host.get(kAudioUnitProperty_MaximumFramesPerSlice, held), noErr);
        ASSERT_EQ(held, c.held); // before Initialize makes anything that long
        ASSERT_EQ(host.initialize(), noErr);
        // The held length reaches the instrument as its block size at initialize.
        EXPECT_EQ(host.plugin()->getBlockSize(), static_cast<std::int32_t>(c.held));

        Channels slice(2);
        AUHost::BufferList buffers = AUHost::bufferList(slice, held);
        // The note sits ten frames before the end. For 512 held, frames 0–501 must be silent and
        // frames 502–511 carry the note.
        const UInt32 noteAt = held - 10;
        const int allocations = test::allocationsDuring([&] {
            ASSERT_EQ(host.midi(0x90, 60, 100, noteAt), noErr);
            ASSERT_EQ(host.render(0, held, 0, buffers.list()), noErr);
        });
        EXPECT_EQ(allocations, 0);
        const std::vector<float> before(slice[0].begin(), slice[0].begin() + noteAt);
        const std::vector<float> after(slice[0].begin() + noteAt, slice[0].end());
        EXPECT_LT(energy(before), 1e-12);
        EXPECT_GT(energy(after), 1e-6);
        Channels longer(2);
        // One frame past the held maximum is refused, like any longer slice.
        EXPECT_EQ(host.render(0, held + 1, held, longer), kAudioUnitErr_TooManyFramesToProcess);
    }
}
