// libFuzzer target for the MIDI and sysex events a VST 2 host hands the effect before each
// block: any event list (any types, frame offsets and bytes, sysex dumps of any length) is
// queued or ignored, and the block that follows renders finite audio.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "adapters/vst2/VST2Entry.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/support/FakeVstHost.h"
#include "tests/support/VstEventList.h"

namespace {

using tinelo::fuzz::FuzzInput;

constexpr int kBlock = 64;
constexpr std::size_t kMaxEvents = 512;

AEffect* effect() {
    static tinelo::FakeVstHost host;
    static AEffect* e = [] {
        AEffect* made = tinelo::createVst2Effect(tinelo::FakeVstHost::audioMaster);
        tinelo::dispatch(made, effSetSampleRate, 0, 0, nullptr, 48000.0f);
        tinelo::dispatch(made, effSetBlockSize, 0, kBlock);
        tinelo::dispatch(made, effMainsChanged, 0, 1);
        tinelo::dispatch(made, effStartProcess);
        return made;
    }();
    return e;
}

// Frame offsets: mostly inside the block, sometimes anything.
int32_t frameOffset(FuzzInput& in) {
    const uint8_t choice = in.byte();
    return choice < 224 ? choice % kBlock : static_cast<int32_t>(in.word());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    std::vector<VstMidiEvent> midi;
    std::vector<VstMidiSysexEvent> sysex;
    midi.reserve(kMaxEvents);
    sysex.reserve(kMaxEvents);
    std::vector<VstEvent*> list;
    while (!in.empty() && list.size() < kMaxEvents) {
        const uint8_t kind = in.byte();
        if (kind % 4 == 3) {
            VstMidiSysexEvent& e = sysex.emplace_back();
            e.type = kVstSysExType;
            e.byteSize = sizeof e;
            e.deltaFrames = frameOffset(in);
            size_t taken = 0;
            const uint8_t* dump = in.take(in.byte(), &taken);
            e.dumpBytes = static_cast<VstInt32>(taken);
            e.sysexDump = const_cast<char*>(reinterpret_cast<const char*>(dump));
            list.push_back(reinterpret_cast<VstEvent*>(&e));
        } else {
            VstMidiEvent& e = midi.emplace_back();
            // Now and then a type the effect does not know.
            e.type = kind % 4 == 2 ? static_cast<VstInt32>(in.byte()) : kVstMidiType;
            e.byteSize = sizeof e;
            e.deltaFrames = frameOffset(in);
            for (char& b : e.midiData)
                b = static_cast<char>(in.byte());
            list.push_back(reinterpret_cast<VstEvent*>(&e));
        }
    }

    tinelo::test::VstEventList events;
    events.assign(list.data(), list.size());

    AEffect* e = effect();
    tinelo::dispatch(e, effProcessEvents, 0, 0, events.get());
    float left[kBlock] = {}, right[kBlock] = {};
    float* outputs[2] = {left, right};
    e->processReplacing(e, nullptr, outputs, kBlock);
    for (int i = 0; i < kBlock; ++i) {
        if (!std::isfinite(left[i]) || !std::isfinite(right[i]))
            std::abort();
    }
    return 0;
}
