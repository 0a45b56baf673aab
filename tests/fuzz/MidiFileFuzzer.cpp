// libFuzzer target for the Standard MIDI File reader of tinelo-play: any input is either
// refused with a one-line problem or gives channel messages in time order within the
// performance limit.
// Built by the fuzz build (tools/fuzz.sh); the ordinary build replays its seeds.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/play/StandardMidiFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<tinelo::TimedEvent> events;
    std::string problem;
    if (!tinelo::readStandardMidiFile(data, size, events, problem)) {
        if (problem.empty() || problem.find('\n') != std::string::npos || !events.empty())
            std::abort();
        return 0;
    }
    double previous = 0.0;
    for (const tinelo::TimedEvent& e : events) {
        if (!(e.seconds >= previous && e.seconds <= tinelo::kLongestMidiPerformance))
            std::abort();
        if (e.bytes[0] < 0x80 || e.bytes[0] >= 0xF0 || e.bytes[1] >= 0x80 || e.bytes[2] >= 0x80)
            std::abort();
        previous = e.seconds;
    }
    return 0;
}
