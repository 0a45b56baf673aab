// A VST 2 host that suspends and resumes the effect on one thread while another delivers
// full event lists: the suspend empties the events held for the next block without racing
// the delivery. Built and run under ThreadSanitizer by CI; the address sanitizer tree sees
// any write outside the held events.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

#include "adapters/vst2/VST2Entry.h"
#include "tests/support/FakeVstHost.h"
#include "tests/support/VstEventList.h"

using namespace tinelo;

namespace {

VstIntPtr quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

VstMidiEvent midi(VstInt32 offset, int status, int data1, int data2) {
    VstMidiEvent e{};
    e.type = kVstMidiType;
    e.byteSize = sizeof(VstMidiEvent);
    e.deltaFrames = offset;
    e.midiData[0] = static_cast<char>(status);
    e.midiData[1] = static_cast<char>(data1);
    e.midiData[2] = static_cast<char>(data2);
    return e;
}

TEST(VST2Threading, SuspendWhileTheHostDeliversFullEventLists) {
    AEffect* effect = createVst2Effect(quietHost);
    ASSERT_NE(effect, nullptr);
    dispatch(effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    dispatch(effect, effSetBlockSize, 0, 512);
    dispatch(effect, effMainsChanged, 0, 1);

    // 2,048 poly-pressure values of as many keys fill what the effect holds; 512 note-ons
    // then push them out one by one.
    std::vector<VstMidiEvent> events;
    for (int i = 0; i < 2048; ++i)
        events.push_back(midi(i / 8, 0xA0 | (i / 128), i % 128, 1));
    for (int i = 0; i < 512; ++i)
        events.push_back(midi(256 + i / 4, 0x90, i % 128, 100));
    test::VstEventList list;
    list.assign(events);

    std::atomic<bool> done{false};
    std::thread host([&] {
        for (int n = 0; n < 400; ++n)
            dispatch(effect, effProcessEvents, 0, 0, list.get());
        done = true;
    });
    int suspends = 0;
    while (!done) {
        dispatch(effect, effMainsChanged, 0, 0);
        dispatch(effect, effMainsChanged, 0, 1);
        ++suspends;
    }
    host.join();
    EXPECT_GT(suspends, 0);

    // Still a working effect: what was delivered before a suspend never plays.
    dispatch(effect, effMainsChanged, 0, 0);
    dispatch(effect, effMainsChanged, 0, 1);
    float left[512], right[512];
    float* outputs[2] = {left, right};
    effect->processReplacing(effect, nullptr, outputs, 512);
    float peak = 0.0f;
    for (float s : left)
        peak = std::max(peak, std::abs(s));
    EXPECT_LT(peak, 1e-6f); // a note would be near 0.2
    dispatch(effect, effClose);
}

} // namespace
