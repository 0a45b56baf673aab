/*
 * Renders a Performance offline: the plugin is created with a deleter that releases it, set to the
 * chosen vector path, sample rate and block size, and resumed. The sorted events are then queued
 * block by block, just before each block is processed into the output buffers, and the plugin is
 * suspended before the render is returned.
 */
#include "tests/sound/Performance.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "instrument/ClassicEP.h"
#include "plugin/PluginInterface.h"

namespace tinelo::test {
namespace {

struct Release {
    void operator()(PluginInterface* plugin) const { releasePlugin(plugin); }
};

} // namespace

Stereo perform(const Performance& performance) {
    std::unique_ptr<PluginInterface, Release> plugin(createPlugin());
    // Throws std::bad_cast if the created plugin is not a ClassicEP.
    dynamic_cast<ClassicEP&>(*plugin).setSimdPath(performance.path);
    plugin->setSampleRate(performance.sampleRate);
    plugin->setBlockSize(performance.blockSize);
    plugin->resume();

    // 13.5 s at 44100 Hz makes 595350 frames; the last block may be shorter than blockSize.
    const auto total = std::int64_t(std::llround(performance.seconds * performance.sampleRate));
    Stereo out;
    out.left.resize(std::size_t(total));
    out.right.resize(std::size_t(total));
    std::vector<TimedEvent> events = performance.events;
    // Stable, so events at the same time keep their order, such as a zero-length note's note-on
    // before its note-off.
    std::stable_sort(events.begin(), events.end(), [](const TimedEvent& a, const TimedEvent& b) {
        return a.seconds < b.seconds;
    });
    std::size_t next = 0;
    for (std::int64_t start = 0; start < total;) {
        const auto frames =
            std::int32_t(std::min<std::int64_t>(performance.blockSize, total - start));
        for (; next < events.size(); ++next) {
            const auto frame = std::llround(events[next].seconds * performance.sampleRate);
            // An event at 0.02 s and 44100 Hz is frame 882, so it waits for the block starting at
            // 512 and is queued there at offset 370.
            if (frame >= start + frames)
                break;
            MidiEvent event{};
            event.frameOffset = std::int32_t(std::max<std::int64_t>(0, frame - start));
            std::copy(events[next].bytes, events[next].bytes + 3, event.bytes);
            plugin->queueMidi(&event, 1);
        }
        float* outputs[] = {out.left.data() + start, out.right.data() + start};
        plugin->process(start, nullptr, outputs, 1, frames);
        start += frames;
    }
    plugin->suspend();
    return out;
}

void addNote(std::vector<TimedEvent>& events, double seconds, double length, int key,
             int velocity) {
    events.push_back({seconds, {0x90, std::uint8_t(key), std::uint8_t(velocity)}});
    events.push_back({seconds + length, {0x80, std::uint8_t(key), 64}});
}

} // namespace tinelo::test
