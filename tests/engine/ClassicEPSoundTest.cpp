// ClassicEP through the instrument contract: events split the block into segments,
// activation silences, and the sound stays finite whatever the host sends.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "instrument/ClassicEP.h"
#include "instrument/SimdPath.h"
#include "plugin/PluginInterface.h"

using namespace tinelo;

namespace {

struct Release {
    void operator()(PluginInterface* p) const { p->release(); }
};
using Instrument = std::unique_ptr<PluginInterface, Release>;

Instrument makeInstrument(float rate = 44100.0f) {
    Instrument plugin(createPlugin());
    plugin->setSampleRate(rate);
    plugin->resume();
    return plugin;
}

MidiEvent midi(int offset, int status, int data1, int data2) {
    MidiEvent e{};
    e.frameOffset = offset;
    e.bytes[0] = static_cast<std::uint8_t>(status);
    e.bytes[1] = static_cast<std::uint8_t>(data1);
    e.bytes[2] = static_cast<std::uint8_t>(data2);
    return e;
}

struct Stereo {
    std::vector<float> left, right;
};

// Renders `frames` frames in one process call, appending to `out`.
void render(PluginInterface& plugin, Stereo& out, int frames) {
    const size_t at = out.left.size();
    out.left.resize(at + frames);
    out.right.resize(at + frames);
    float* channels[2] = {out.left.data() + at, out.right.data() + at};
    plugin.process(-1, nullptr, channels, 1, frames);
}

const tinelo::PianoEngine& engineOf(PluginInterface& plugin) {
    return dynamic_cast<ClassicEP&>(plugin).engine();
}

float peak(const std::vector<float>& v) {
    float p = 0;
    for (float x : v)
        p = std::max(p, std::fabs(x));
    return p;
}

// A note at offset 37 is the same computation as a 37-frame block followed by the note
// at offset 0; and it sounds like the note at offset 0, 37 frames later.
TEST(ClassicEPSound, NoteAtAnOffsetIsTheNoteDelayed) {
    Instrument offset = makeInstrument(), split = makeInstrument(), direct = makeInstrument();
    MidiEvent at37 = midi(37, 0x90, 60, 110), at0 = midi(0, 0x90, 60, 110);
    Stereo a, b, c;
    offset->queueMidi(&at37, 1);
    render(*offset, a, 512);
    render(*split, b, 37);
    split->queueMidi(&at0, 1);
    render(*split, b, 512 - 37);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);

    direct->queueMidi(&at0, 1);
    render(*direct, c, 512 - 37);
    for (int k = 0; k < 37; ++k)
        EXPECT_LT(std::fabs(a.left[k]), 1e-12f);
    for (int k = 0; k < 512 - 37; ++k) {
        ASSERT_NEAR(a.left[k + 37], c.left[k], 1e-6f) << "frame " << k;
        ASSERT_NEAR(a.right[k + 37], c.right[k], 1e-6f) << "frame " << k;
    }
    EXPECT_GT(peak(c.left), 0.01f);
}

TEST(ClassicEPSound, EventsBeyondTheBlockActAfterIt) {
    Instrument plugin = makeInstrument();
    MidiEvent late = midi(5000, 0x90, 64, 100);
    Stereo out;
    plugin->queueMidi(&late, 1);
    render(*plugin, out, 256);
    EXPECT_LT(peak(out.left), 1e-12f);
    EXPECT_EQ(engineOf(*plugin).voices().activeVoiceCount(), 1);
    render(*plugin, out, 256);
    EXPECT_GT(peak(out.left), 0.01f);
}

TEST(ClassicEPSound, ReleasedNotesDieAwayAndResumeSilences) {
    Instrument plugin = makeInstrument(48000.0f);
    MidiEvent chord[] = {midi(0, 0x90, 48, 100), midi(0, 0x90, 55, 100), midi(0, 0x90, 64, 100)};
    plugin->queueMidi(chord, 3);
    Stereo out;
    render(*plugin, out, 4800);
    EXPECT_EQ(engineOf(*plugin).voices().activeVoiceCount(), 3);
    MidiEvent off = midi(0, 0xB0, 123, 0);
    plugin->queueMidi(&off, 1);
    for (int i = 0; i < 10; ++i)
        render(*plugin, out, 4800);
    EXPECT_EQ(engineOf(*plugin).voices().activeVoiceCount(), 0);

    plugin->queueMidi(chord, 3);
    render(*plugin, out, 64);
    plugin->suspend();
    plugin->resume();
    EXPECT_EQ(engineOf(*plugin).voices().activeVoiceCount(), 0);
}

// Every vector path sounds the same, bit for bit, through the whole instrument: chords of
// many sizes (whole vectors of voices and leftovers), notes at offsets in blocks of odd
// sizes, the pedal, voices dying away, and the reverb's tail after all notes off.
TEST(ClassicEPSound, EveryVectorPathSoundsTheSameBitForBit) {
    auto perform = [](SimdPath path) {
        Instrument plugin = makeInstrument(48000.0f);
        dynamic_cast<ClassicEP&>(*plugin).setSimdPath(path);
        plugin->setParameter(1, 0.5f); // a longer Release
        Stereo out;
        for (int block = 0; block < 160; ++block) {
            const int frames = 160 + (block % 4) * 37;
            std::vector<MidiEvent> events;
            if (block % 10 == 0 && block < 120)
                for (int n = 0; n < 3 + block / 3; ++n)
                    events.push_back(midi((n * 7) % frames, 0x90, 28 + (n * 11) % 80, 40 + n % 80));
            events.push_back(midi((block * 13) % frames, 0x90, 60 + block % 24, 100));
            if (block % 2 == 1)
                events.push_back(midi(frames / 2, 0x80, 60 + (block - 1) % 24, 0));
            if (block % 25 == 5)
                events.push_back(midi(0, 0xB0, 64, block % 50 == 5 ? 127 : 0));
            if (block == 125)
                events.push_back(midi(3, 0xB0, 123, 0));
            plugin->queueMidi(events.data(), int(events.size()));
            render(*plugin, out, frames);
        }
        return out;
    };
    const Stereo plain = perform(SimdPath::kPlain);
    EXPECT_GT(peak(plain.left), 0.1f);
    for (SimdPath path : {SimdPath::kSse2, SimdPath::kAvx2, SimdPath::kAvx512}) {
        if (runnableSimdPath(path) != path)
            continue;
        const Stereo lanes = perform(path);
        ASSERT_EQ(lanes.left.size(), plain.left.size());
        EXPECT_EQ(std::memcmp(lanes.left.data(), plain.left.data(), plain.left.size() * 4), 0)
            << simdPathName(path);
        EXPECT_EQ(std::memcmp(lanes.right.data(), plain.right.data(), plain.right.size() * 4), 0)
            << simdPathName(path);
    }
}

// Master Filter at 20 kHz at low rates, normalised values far above 1 (as a state may
// carry), and a storm of notes with stray high bits.
TEST(ClassicEPSound, HostileSettingsStayFinite) {
    for (float rate : {22050.0f, 32000.0f, 8000.0f}) {
        Instrument plugin = makeInstrument(rate);
        plugin->setParameter(6, 1.0f); // Master Filter 20 kHz
        plugin->setParameter(7, 1.0f); // Q 1.41
        plugin->setParameter(10, 1.0f);
        Stereo out;
        for (int i = 0; i < 80; ++i) {
            MidiEvent e = midi(i, 0x90, 0x80 | (i * 29), 0xFF);
            plugin->queueMidi(&e, 1);
        }
        for (int block = 0; block < 40; ++block)
            render(*plugin, out, 256);
        plugin->setParameter(6, 3.0f);
        plugin->setParameter(9, 40.0f);
        for (int block = 0; block < 40; ++block)
            render(*plugin, out, 256);
        for (size_t k = 0; k < out.left.size(); ++k)
            ASSERT_TRUE(std::isfinite(out.left[k]) && std::isfinite(out.right[k]))
                << "rate " << rate << " frame " << k;
    }
}

// resume and reset bring the filter and room up to date and clear the counter; a
// changed Master Filter reaches the chain at the next block.
TEST(ClassicEPSound, FilterChangesReachTheChainAtTheNextBlock) {
    Instrument plugin = makeInstrument();
    ClassicEP& ep = dynamic_cast<ClassicEP&>(*plugin);
    EXPECT_EQ(ep.recomputeCounter, 0);
    EXPECT_NEAR(ep.engine().master().filter().b0, 0.1345435f, 1e-7f);
    EXPECT_EQ(ep.engine().master().room().delay(), 220);
    plugin->setParameter(6, 0.0f); // 500 Hz
    Stereo out;
    render(*plugin, out, 16);
    EXPECT_EQ(ep.recomputeCounter, 0);
    EXPECT_LT(ep.engine().master().filter().b0, 0.002f);
}

} // namespace
