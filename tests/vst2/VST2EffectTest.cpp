/*
 * Drives the VST 2 wrapper around the real instrument through its AEffect record. Each fixture
 * test builds the effect with createVst2Effect against FakeVstHost's static callback, sends
 * opcodes through dispatch and the record's function pointers, and checks both the answers and
 * what the fake host logged. The FakeVstHost member is built before SetUp runs, so callbacks made
 * while the effect is created are recorded too. The wrapper() and plugin() helpers reach behind
 * the record to the wrapper object and its instrument, so a test can compare the VST 2 view with
 * the instrument's own answers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "adapters/vst2/VST2Entry.h"
#include "adapters/vst2/VST2WrapperEffect.h"
#include "tests/support/FakeVstHost.h"

using namespace tinelo;

namespace {

// A parameter index used wherever a real parameter is needed; its name must be longer than eight
// characters for the truncation check below to mean anything.
constexpr VstInt32 kMasterFilter = 6;

class VST2Effect : public ::testing::Test {
protected:
    void SetUp() override {
        effect = createVst2Effect(FakeVstHost::audioMaster);
        // A fatal failure here skips the test body but TearDown still runs, which is why TearDown
        // checks for null.
        ASSERT_NE(effect, nullptr);
    }
    void TearDown() override {
        if (effect)
            dispatch(effect, effClose);
    }
    // effect->object holds the wrapper only for effects made by createVst2Effect, which is what
    // SetUp uses.
    VST2WrapperEffect& wrapper() { return *static_cast<VST2WrapperEffect*>(effect->object); }
    PluginInterface& plugin() { return *wrapper().getPlugin(); }

    std::string text(VstInt32 opcode, VstInt32 index) {
        // 256 bytes leaves room for any of the fixed-size string opcodes used here.
        char buffer[256];
        // Filling with 'x' rather than zero means an empty result can only come from the effect
        // writing a NUL at the start.
        std::memset(buffer, 'x', sizeof buffer);
        dispatch(effect, opcode, index, 0, buffer);
        return buffer;
    }

    // Counts and remembers every callback the effect makes; tests read it with count and last.
    FakeVstHost host;
    AEffect* effect = nullptr;
};

} // namespace

TEST_F(VST2Effect, CanDoAnswers) {
    struct Case {
        const char* text;
        VstIntPtr answer;
    };
    // Event receiving answers 1, event sending answers -1, and a capability the effect does not
    // recognise answers 0.
    const Case cases[] = {
        {"receiveVstEvents", 1},   {"receiveVstMidiEvent", 1},   {"receiveVstMidiEvents", 1},
        {"sendVstEvents", -1},     {"sendVstMidiEvent", -1},     {"sendVstMidiEvents", -1},
        {"receiveVstTimeInfo", 1}, {"conformsToWindowRules", 1}, {"bypass", 0},
    };
    for (const Case& c : cases) {
        // Copied into a std::string so dispatch gets a writable char pointer rather than a string
        // literal.
        std::string what = c.text;
        EXPECT_EQ(dispatch(effect, effCanDo, 0, 0, what.data()), c.answer) << c.text;
    }
    // No text at all gets "don't know", not a crash: through our kit's dispatcher and
    // straight, as a dispatcher that passes the host's pointer on unchecked calls it.
    EXPECT_EQ(dispatch(effect, effCanDo, 0, 0, nullptr), 0);
    // Calls canDo directly, skipping whatever null check the dispatch path may do.
    EXPECT_EQ(wrapper().canDo(nullptr), 0);
}

TEST_F(VST2Effect, ParameterNamesAndDisplaysAreCutToEightCharacters) {
    // The full name is cut to its first eight characters.
    EXPECT_EQ(text(effGetParamName, kMasterFilter), "Master F");
    // Both -1 and getNumParameters() lie outside the range, and each yields an empty string rather
    // than stale buffer contents.
    EXPECT_EQ(text(effGetParamName, -1), "");
    EXPECT_EQ(text(effGetParamName, plugin().getNumParameters()), "");
    EXPECT_LE(text(effGetParamDisplay, kMasterFilter).size(), 8u);
    EXPECT_FALSE(text(effGetParamDisplay, kMasterFilter).empty());
    // Index 99 is past the 13 parameters, so nothing but a terminator is written.
    EXPECT_EQ(text(effGetParamDisplay, 99), "");
}

TEST_F(VST2Effect, OneProgramNamedDefault) {
    EXPECT_EQ(effect->numPrograms, 1);
    EXPECT_EQ(text(effGetProgramName, 0), "Default");
    // Any index, even one past the single program, reports the same name and returns 1.
    for (VstInt32 index : {0, 5, 127}) {
        char name[64] = {};
        EXPECT_EQ(dispatch(effect, effGetProgramNameIndexed, index, 0, name), 1);
        EXPECT_STREQ(name, "Default");
    }
    // Asking for program 3 is ignored: the current program stays 0.
    dispatch(effect, effSetProgram, 0, 3);
    EXPECT_EQ(dispatch(effect, effGetProgram), 0);
}

TEST_F(VST2Effect, StringToParameter) {
    // A null string is a query for whether text entry is supported, so 1 here means yes.
    EXPECT_EQ(dispatch(effect, effString2Parameter, 0, 0, nullptr), 1); // text entry works
    char garbage[] = "not a number";
    const float before = effect->getParameter(effect, 0);
    EXPECT_EQ(dispatch(effect, effString2Parameter, 0, 0, garbage), 0);
    // A failed parse must leave the parameter exactly as it was.
    EXPECT_EQ(effect->getParameter(effect, 0), before);
    char any[] = "1";
    // Indices just past either end of the range are refused even though "1" would parse.
    EXPECT_EQ(dispatch(effect, effString2Parameter, plugin().getNumParameters(), 0, any), 0);
    EXPECT_EQ(dispatch(effect, effString2Parameter, -1, 0, any), 0);
}

TEST_F(VST2Effect, ChunkIsTheRawStateBlobAndRestoresParameters) {
    effect->setParameter(effect, kMasterFilter, 0.25f);
    void* data = nullptr;
    const VstIntPtr size = dispatch(effect, effGetChunk, 0, 0, &data);
    // The state is a sequence of 32-bit words, so the size is a multiple of 4 and has at least a
    // record and an end marker.
    ASSERT_GT(size, 8);
    ASSERT_EQ(size % 4, 0);
    const std::vector<uint8_t> chunk(static_cast<uint8_t*>(data),
                                     static_cast<uint8_t*>(data) + size);

    // No header: the same bytes as the instrument's own state.
    void* blob = nullptr;
    // The instrument's own state must match the chunk byte for byte, which shows the wrapper adds
    // no header of its own.
    const int32_t blobSize = plugin().getState(&blob);
    ASSERT_EQ(blobSize, size);
    EXPECT_EQ(std::memcmp(blob, chunk.data(), chunk.size()), 0);
    plugin().freeState(blob);
    EXPECT_EQ(chunk[3], 0x81); // first record: a parameter
    uint32_t end;
    std::memcpy(&end, chunk.data() + size - 4, 4);
    EXPECT_EQ(end, 0x80000000u);

    // The host's own state: the editor follows it, the host hears nothing back.
    effect->setParameter(effect, kMasterFilter, 0.9f);
    // Cleared first so that the check after effSetChunk proves that loading the chunk marked the
    // editor for refresh.
    wrapper().clearGuiDirty();
    // Index 1 with the earlier size loads the saved bytes and brings the parameter from 0.9 back
    // to 0.25 without calling audioMasterAutomate.
    EXPECT_EQ(dispatch(effect, effSetChunk, 1, size, const_cast<uint8_t*>(chunk.data())), 0);
    EXPECT_FLOAT_EQ(effect->getParameter(effect, kMasterFilter), 0.25f);
    EXPECT_TRUE(wrapper().isGuiDirty());
    EXPECT_EQ(host.count(audioMasterAutomate), 0);

    // Empty and null chunks load nothing.
    effect->setParameter(effect, kMasterFilter, 0.5f);
    // A zero size with valid data and a null pointer with a valid size are both ignored, so the
    // parameter stays at 0.5.
    dispatch(effect, effSetChunk, 0, 0, const_cast<uint8_t*>(chunk.data()));
    dispatch(effect, effSetChunk, 0, size, nullptr);
    EXPECT_FLOAT_EQ(effect->getParameter(effect, kMasterFilter), 0.5f);
}

TEST_F(VST2Effect, HostParameterChangesAreNotEchoedButOtherChangesAutomate) {
    // A change that comes from the host is not sent back as automation, but the editor is still
    // marked to refresh.
    effect->setParameter(effect, 3, 0.7f);
    EXPECT_EQ(host.count(audioMasterAutomate), 0);
    EXPECT_TRUE(wrapper().isGuiDirty());

    // A change from inside the instrument is reported once, carrying its index and value.
    plugin().setParameter(3, 0.5f); // as the editor would
    ASSERT_EQ(host.count(audioMasterAutomate), 1);
    EXPECT_EQ(host.last(audioMasterAutomate)->index, 3);
    EXPECT_FLOAT_EQ(host.last(audioMasterAutomate)->opt, 0.5f);

    int32_t index = 4;
    // The buffer carries the parameter index; a 4-byte size is enough to read it, and each gesture
    // is forwarded with that index.
    EXPECT_EQ(plugin().callHost(HOST_BEGIN_EDIT, "", &index, 4, 5), 1);
    EXPECT_EQ(plugin().callHost(HOST_END_EDIT, "", &index, 4, 5), 1);
    ASSERT_NE(host.last(audioMasterBeginEdit), nullptr);
    EXPECT_EQ(host.last(audioMasterBeginEdit)->index, 4);
    EXPECT_EQ(host.last(audioMasterEndEdit)->index, 4);
    // A 2-byte buffer cannot hold the index, so the call returns 0 and nothing reaches the host,
    // leaving the count at 1.
    EXPECT_EQ(plugin().callHost(HOST_BEGIN_EDIT, "", &index, 2, 5), 0); // too short
    EXPECT_EQ(host.count(audioMasterBeginEdit), 1);
}

// Edit gestures reach every host but one whose begin-edit handling ends its process when
// called from where it runs the editor (Ardour's VST 2 event loop).
TEST(VST2EffectHosts, EditGesturesGoToTheHostsThatCanTakeThem) {
    struct Case {
        const char* vendor;
        const char* product;
        int gestureCalls;
    };
    // Each case sets a host identity by vendor and product string; the third gets no gesture
    // calls, while automation still arrives in every case.
    for (const Case& c : {Case{"Tinelo Tests", "Fake Host", 2}, Case{"Rncbc.org", "Qtractor", 2},
                          Case{"Linux Audio Systems", "Ardour", 0}}) {
        // A fresh host per case, given its identity before the effect is created.
        FakeVstHost host;
        host.vendor = c.vendor;
        host.product = c.product;
        AEffect* effect = createVst2Effect(FakeVstHost::audioMaster);
        ASSERT_NE(effect, nullptr);
        PluginInterface& plugin = *static_cast<VST2WrapperEffect*>(effect->object)->getPlugin();
        std::int32_t index = 4;
        plugin.callHost(HOST_BEGIN_EDIT, "", &index, 4, 5);
        plugin.setParameter(4, 0.25f);
        plugin.callHost(HOST_END_EDIT, "", &index, 4, 5);
        // Two means one begin and one end; zero means neither was sent.
        EXPECT_EQ(host.count(audioMasterBeginEdit) + host.count(audioMasterEndEdit), c.gestureCalls)
            << c.product;
        EXPECT_EQ(host.count(audioMasterAutomate), 1) << c.product;
        dispatch(effect, effClose);
    }
}

TEST_F(VST2Effect, OutputPinsAndArrangements) {
    VstPinProperties pin{};
    // The instrument's two outputs form one stereo pin, so pin 0 is labelled 1/2 and flagged
    // stereo.
    ASSERT_EQ(dispatch(effect, effGetOutputProperties, 0, 0, &pin), 1);
    EXPECT_STREQ(pin.label, "Out 1/2");
    EXPECT_STREQ(pin.shortLabel, "O1/2");
    EXPECT_EQ(pin.flags, kVstPinIsActive | kVstPinIsStereo | kVstPinUseSpeaker);
    EXPECT_EQ(pin.arrangementType, kSpeakerArrStereo);
    // Pin 1 is the second channel of the same pair, labelled 2/3; pin 2 is past the two outputs.
    ASSERT_EQ(dispatch(effect, effGetOutputProperties, 1, 0, &pin), 1);
    EXPECT_STREQ(pin.label, "Out 2/3");
    EXPECT_STREQ(pin.shortLabel, "O2/3");
    EXPECT_EQ(dispatch(effect, effGetOutputProperties, 2, 0, &pin), 0);
    // The instrument has no inputs, so even input 0 is refused.
    EXPECT_EQ(dispatch(effect, effGetInputProperties, 0, 0, &pin), 0);

    VstSpeakerArrangement* in = nullptr;
    VstSpeakerArrangement* out = nullptr;
    // The input arrangement pointer comes back through value and the output through ptr.
    ASSERT_EQ(dispatch(effect, effGetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&in), &out),
              1);
    EXPECT_EQ(in->numChannels, 0);
    EXPECT_EQ(in->type, kSpeakerArrEmpty);
    EXPECT_EQ(out->numChannels, 2);
    EXPECT_EQ(out->type, kSpeakerArrStereo);

    VstSpeakerArrangement empty{}, stereo{}, mono{};
    empty.type = kSpeakerArrEmpty;
    stereo.type = kSpeakerArrStereo;
    stereo.numChannels = 2;
    mono.type = kSpeakerArrMono;
    mono.numChannels = 1;
    // Only an empty input with stereo output matches the instrument; a mono output is refused.
    EXPECT_EQ(
        dispatch(effect, effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&empty), &stereo),
        1);
    EXPECT_EQ(
        dispatch(effect, effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&empty), &mono),
        0);
    // A zero value means no input arrangement was given at all, and the request is refused.
    EXPECT_EQ(dispatch(effect, effSetSpeakerArrangement, 0, 0, &stereo), 0);
}

TEST_F(VST2Effect, TimeRecordFromTheHost) {
    TimeInfo info{};
    info.continousTimeSamples = 77;
    // The host gives no time record here, so the call returns 0 yet still fills the defaults of
    // 120 BPM in 4/4.
    EXPECT_EQ(plugin().callHost(HOST_GET_TIME_INFO, "", &info, 112, EXT_WRITE),
              0); // the host gives none
    EXPECT_EQ(info.tempo, 120.0);
    EXPECT_EQ(info.timeSigNumerator, 4);
    // The mask the effect passed when it asked the host for the time.
    EXPECT_EQ(host.lastTimeFilter, 0xFE00);

    host.timeValid = true;
    host.time.sampleRate = 48000.0;
    host.time.samplePos = 1000.9;
    host.time.tempo = 98.0;
    host.time.ppqPos = 3.5;
    host.time.smpteFrameRate = kVstSmpte2997fps;
    host.time.smpteOffset = 12;
    host.time.flags = kVstTransportPlaying | kVstTempoValid | kVstPpqPosValid | kVstSmpteValid;
    // With a sample rate present the record is accepted and converted.
    EXPECT_EQ(plugin().callHost(HOST_GET_TIME_INFO, "", &info, 112, EXT_WRITE), 1);
    EXPECT_EQ(info.state, TIME_INFO_PLAYING | TIME_INFO_TEMPO_VALID |
                              TIME_INFO_PROJECT_TIME_MUSIC_VALID | TIME_INFO_SMPTE_VALID);
    EXPECT_EQ(info.sampleRate, 48000.0);
    // The sample position 1000.9 is truncated to 1000, not rounded.
    EXPECT_EQ(info.projectTimeSamples, 1000);
    EXPECT_EQ(info.tempo, 98.0);
    EXPECT_EQ(info.projectTimeMusic, 3.5);
    EXPECT_EQ(info.smpteOffsetSubframes, 12);
    // 29.97 fps is reported as 30 frames per second with the pull-down flag.
    EXPECT_EQ(info.frameRate.framesPerSecond, 30u);
    EXPECT_EQ(info.frameRate.flags, TIME_FRAME_RATE_PULL_DOWN);
    EXPECT_EQ(info.continousTimeSamples, 77); // not the adapter's to write
    // A size one byte short of 112 is refused.
    EXPECT_EQ(plugin().callHost(HOST_GET_TIME_INFO, "", &info, 111, EXT_WRITE), 0);
}

TEST_F(VST2Effect, NamesAndVersions) {
    EXPECT_EQ(text(effGetEffectName, 0), "Quarve Tinelo");
    EXPECT_EQ(text(effGetProductString, 0), "Quarve Tinelo");
    EXPECT_EQ(text(effGetVendorString, 0), "Quarve Technologies");
    EXPECT_EQ(dispatch(effect, effGetVendorVersion), 0x00020000);
    EXPECT_EQ(dispatch(effect, effGetPlugCategory), kPlugCategSynth);
    EXPECT_EQ(dispatch(effect, effGetTailSize), 0);
    // The effect reports the VST version it was built against.
    EXPECT_EQ(dispatch(effect, effGetVstVersion), kVstVersion);
}

TEST_F(VST2Effect, UniqueIdComesFromTheDescriptor) {
    const char* vstid = plugin().getDescriptor("vstid");
    ASSERT_STREQ(vstid, "QVT7");
    // The four descriptor characters are packed with the first in the top byte: 'Q' at bits 24 to
    // 31 and '7' in the low byte.
    EXPECT_EQ((effect->uniqueID >> 24) & 0xFF, 'Q');
    EXPECT_EQ(effect->uniqueID & 0xFF, '7');
    EXPECT_EQ(effect->uniqueID, ('Q' << 24) | ('V' << 16) | ('T' << 8) | '7');
}

TEST_F(VST2Effect, EventListsOfEveryShape) {
    // A null list is refused, while a list with no events is accepted.
    EXPECT_EQ(dispatch(effect, effProcessEvents, 0, 0, nullptr), 0);
    VstEvents none{};
    // VstEvents has room for two event pointers, so the two-event list below fits without a larger
    // allocation.
    EXPECT_EQ(dispatch(effect, effProcessEvents, 0, 0, &none), 1);

    char dump[] = {char(0xF0), 0x7E, 0x7F, 0x09, 0x01, char(0xF7)};
    VstMidiSysexEvent sysex{};
    sysex.type = kVstSysExType;
    sysex.byteSize = sizeof sysex;
    sysex.dumpBytes = sizeof dump;
    sysex.sysexDump = dump;
    VstEvent other{};
    // A type the effect does not know, to show that unknown events are accepted without effect.
    other.type = 99;
    VstEvents list{};
    list.numEvents = 2;
    list.events[0] = reinterpret_cast<VstEvent*>(&sysex);
    list.events[1] = &other;
    EXPECT_EQ(dispatch(effect, effProcessEvents, 0, 0, &list), 1); // both accepted, neither played

    std::vector<float> l(64, 1.0f), r(64, 1.0f);
    float* out[2] = {l.data(), r.data()};
    // Inputs are null because the instrument has none; the output starts at 1.0 so any sample left
    // unwritten would fail the check.
    effect->processReplacing(effect, nullptr, out, 64);
    for (float s : l)
        EXPECT_NEAR(s, 0.0f, 1e-9f); // silence but for the engine's anti-denormal offsets
}
