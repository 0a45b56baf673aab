// libFuzzer target for what a VST 3 host hands the component with each block: parameter
// changes (the instrument's parameters, the MIDI-mapped controllers, the bypass) and note and
// data events, with any values a float can hold (NaN and the infinities among them), any
// offsets and as many as a queue takes and more, over blocks longer than announced and with
// channels left without memory. Every block renders finite audio.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "adapters/vst3/VST3WrapperEffect.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/support/Vst3HostStubs.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using tinelo::fuzz::FuzzInput;

constexpr int32 kBlock = 64;
constexpr int kMaxBlocks = 4;

tinelo::vst3::VST3WrapperEffect* component() {
    static vst3test::HostApplication host{"Fuzz Host"};
    static tinelo::vst3::VST3WrapperEffect* effect = [] {
        auto* made = new tinelo::vst3::VST3WrapperEffect();
        made->initialize(&host);
        ProcessSetup setup{kRealtime, kSample32, kBlock, 48000.0};
        made->setupProcessing(setup);
        made->setActive(true);
        return made;
    }();
    return effect;
}

// Offsets: mostly inside the block, sometimes anything.
int32 offset(FuzzInput& in) {
    const uint8_t choice = in.byte();
    return choice < 224 ? choice % kBlock : static_cast<int32>(in.word());
}

// A value as hosts send them, or one no host should.
double value(FuzzInput& in) {
    static const double kValues[] = {0.0, 1.0, 0.5, -1.0, 2.0, NAN, -NAN, INFINITY, -INFINITY};
    const uint8_t choice = in.byte();
    if (choice < 128)
        return choice / 127.0;
    if (choice < 240)
        return in.pick(kValues);
    uint64_t bits = uint64_t{in.word()} << 32 | in.word();
    double raw;
    std::memcpy(&raw, &bits, sizeof raw);
    return raw;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    auto* effect = component();
    const int32 parameters = effect->instrument()->getNumParameters();
    const ParamID bypass = parameters + 2080;
    for (int block = 0; block < kMaxBlocks && !in.empty(); ++block) {
        vst3test::ParameterChanges changes;
        vst3test::EventList events;
        const uint8_t shape = in.byte();
        // Queues: an instrument parameter, a MIDI-mapped controller or the bypass, with up to
        // 4,080 points, more than the instrument's queue holds.
        for (int queues = in.byte() % 8; queues > 0; --queues) {
            const uint8_t kind = in.byte();
            ParamID id = bypass;
            if (kind % 4 == 0)
                id = in.byte() % parameters;
            else if (kind % 4 != 3)
                id = parameters + (in.byte() % 16) * 130 + in.byte() % 130;
            const int points = (in.byte() % 16) * (kind & 0x80 ? 255 : 1);
            const int32 at = offset(in);
            const double values[2] = {value(in), value(in)}; // the points alternate
            for (int p = 0; p < points; ++p) {
                // Later points 16 to a frame, without running past the largest offset.
                const int64_t frame = std::min<int64_t>(int64_t{at} + p / 16, INT32_MAX);
                changes.add(id, static_cast<int32>(frame), values[p % 2]);
            }
        }
        for (int count = in.byte() % 32; count > 0; --count) {
            Event e{};
            const uint8_t kind = in.byte();
            e.sampleOffset = offset(in);
            e.busIndex = kind & 0x80 ? static_cast<int32>(in.byte()) : 0;
            uint32_t velocityBits = in.word();
            float velocity;
            std::memcpy(&velocity, &velocityBits, sizeof velocity);
            if (kind & 0x40)
                velocity = static_cast<float>(value(in));
            switch (kind % 4) {
            case 0:
                e.type = Event::kNoteOnEvent;
                e.noteOn.channel = static_cast<int16>(in.byte());
                e.noteOn.pitch = static_cast<int16>(in.byte());
                e.noteOn.velocity = velocity;
                break;
            case 1:
                e.type = Event::kNoteOffEvent;
                e.noteOff.channel = static_cast<int16>(in.byte());
                e.noteOff.pitch = static_cast<int16>(in.byte());
                e.noteOff.velocity = velocity;
                break;
            case 2: {
                e.type = Event::kDataEvent;
                size_t taken = 0;
                e.data.bytes = in.take(in.byte(), &taken);
                e.data.size = static_cast<uint32>(taken);
                break;
            }
            default: e.type = static_cast<uint16>(in.byte()); break;
            }
            events.addEvent(e);
        }

        // Now and then a block longer than announced, or the right channel without memory.
        const int32 frames = shape & 1 ? 2 * kBlock + shape % 7 : kBlock;
        std::vector<float> left(frames), right(frames);
        vst3test::StereoBlock stereo(left.data(), shape & 2 ? nullptr : right.data(), frames,
                                     &changes, &events);
        if (effect->process(stereo.data) != kResultOk)
            std::abort();
        for (int32 i = 0; i < frames; ++i)
            if (!std::isfinite(left[i]) || !std::isfinite(right[i]))
                std::abort();
    }
    return 0;
}
