// libFuzzer target for the Standard MIDI File reader of tinelo-play: any input is either
// refused with a one-line problem or gives channel messages in time order within the
// performance limit, which tinelo-play's blocks then hand on each once, at its own frame,
// never more at a time than the queue holds.
// Built by the fuzz build (tools/fuzz.sh); the ordinary build replays its seeds.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/play/BlockPlan.h"
#include "tools/play/StandardMidiFile.h"

namespace {

// Plays the events in tinelo-play's way through a queue small enough to overflow often.
void checkBlocks(const std::vector<tinelo::TimedEvent>& events) {
    constexpr double kRate = 44100.0;
    constexpr std::int64_t kBlock = 512;
    constexpr std::int32_t kQueue = 16;
    const std::int64_t total = events.empty() ? 0 : tinelo::eventFrame(events.back(), kRate) + 1;
    std::size_t next = 0;
    for (std::int64_t position = 0; position < total;) {
        const std::int64_t blockEnd = std::min((position / kBlock + 1) * kBlock, total);
        const tinelo::PlannedBlock block = tinelo::planBlock(
            events, next, position, std::int32_t(blockEnd - position), kRate, kQueue);
        if (block.frames < 0 || block.frames > blockEnd - position || block.endEvent < next ||
            block.endEvent - next > std::size_t(kQueue) ||
            (block.frames == 0 && block.endEvent == next))
            std::abort();
        for (; next < block.endEvent; ++next) {
            const std::int64_t offset = tinelo::eventFrame(events[next], kRate) - position;
            if (offset < 0 || offset > block.frames ||
                (offset == block.frames && position + block.frames == blockEnd))
                std::abort();
        }
        position += block.frames;
    }
    if (next != events.size())
        std::abort();
}

} // namespace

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
    checkBlocks(events);
    return 0;
}
