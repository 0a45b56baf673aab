// tinelo-play: plays a Standard MIDI File (or the built-in demo phrase) on the
// instrument through its contract, the way a host would (create, configure, resume,
// queue each block's events, process host-sized blocks), and writes a stereo WAV file.
// A block in which more events fall than the instrument queues is played in parts
// (tools/play/BlockPlan.h): every event is played, at its frame.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "plugin/AudioPluginBase.h"
#include "plugin/PluginInterface.h"
#include "tools/play/BlockPlan.h"
#include "tools/play/PlayEvents.h"
#include "tools/play/PlayOptions.h"
#include "tools/play/WavWriter.h"

using namespace tinelo;

namespace {

struct ReleasePlugin {
    void operator()(PluginInterface* plugin) const { releasePlugin(plugin); }
};

constexpr double kTailSeconds = 3.0;           // rendered after the last event
constexpr double kProgressAfterSeconds = 20.0; // renders longer than this show progress

int fail(const std::string& message) {
    std::fprintf(stderr, "tinelo-play: %s\n", message.c_str());
    return 1;
}

int usageError(const std::string& message) {
    std::fprintf(stderr, "tinelo-play: %s (see --help)\n", message.c_str());
    return 2;
}

bool applyParameters(PluginInterface& plugin, const std::vector<ParameterSetting>& settings,
                     std::string& error) {
    auto* ext = dynamic_cast<PluginInterfaceExt*>(&plugin);
    for (const ParameterSetting& s : settings) {
        const std::int32_t index = ext ? ext->findParameterById(s.id.c_str()) : -1;
        if (index < 0) {
            error = "unknown parameter id: " + s.id;
            return false;
        }
        plugin.setParameter(index, s.value);
    }
    return true;
}

// Hands the instrument the planned events of the block that starts at `position`, each at
// its offset from there.
void queueBlockEvents(PluginInterface& plugin, const std::vector<TimedEvent>& events,
                      std::size_t first, std::size_t end, std::int64_t position, double rate) {
    for (std::size_t i = first; i < end; ++i) {
        MidiEvent event{};
        event.frameOffset = static_cast<std::int32_t>(
            std::max<std::int64_t>(0, eventFrame(events[i], rate) - position));
        std::copy(events[i].bytes, events[i].bytes + 3, event.bytes);
        plugin.queueMidi(&event, 1);
    }
}

void showProgress(std::int64_t done, std::int64_t total, double rate) {
    std::fprintf(stderr, "\rtinelo-play: %.1f / %.1f s (%d%%)", done / rate, total / rate,
                 static_cast<int>(100 * done / std::max<std::int64_t>(total, 1)));
    std::fflush(stderr);
}

} // namespace

int main(int argc, char** argv) {
    PlayOptions options;
    bool wantsHelp = false;
    std::string error;
    if (!parsePlayOptions(argc, argv, options, wantsHelp, error))
        return usageError(error);
    if (wantsHelp) {
        std::fputs(playUsage(), stdout);
        return 0;
    }

    std::unique_ptr<PluginInterface, ReleasePlugin> plugin(createPlugin());
    if (plugin->getNumOutputs() != 2)
        return fail("the instrument is not stereo");
    // A parameter id is known only to the instrument, but naming a missing one is a usage
    // error like any other.
    if (!applyParameters(*plugin, options.parameters, error))
        return usageError(error);

    std::vector<TimedEvent> events;
    if (options.midiPath.empty())
        events = demoPhrase();
    else if (!readMidiFile(options.midiPath, events, error))
        return fail(error);
    plugin->setSampleRate(options.sampleRate);
    plugin->setBlockSize(options.blockSize);
    plugin->resume();

    const double lastEvent = events.empty() ? 0.0 : events.back().seconds;
    const double seconds = options.seconds >= 0.0 ? options.seconds : lastEvent + kTailSeconds;
    const auto total = static_cast<std::int64_t>(std::llround(seconds * options.sampleRate));

    WavWriter wav;
    const auto rate = static_cast<std::int32_t>(std::lround(options.sampleRate));
    if (!wav.open(options.outPath, rate, total, error))
        return fail(error);
    const bool progress = seconds > kProgressAfterSeconds;
    using Clock = std::chrono::steady_clock;
    auto lastShown = Clock::now();

    std::vector<float> left(options.blockSize), right(options.blockSize);
    std::size_t nextEvent = 0;
    for (std::int64_t position = 0; position < total;) {
        // Up to the end of this host-sized block, which a crowded block reaches in parts.
        const std::int64_t blockEnd =
            std::min((position / options.blockSize + 1) * options.blockSize, total);
        const PlannedBlock block =
            planBlock(events, nextEvent, position, static_cast<std::int32_t>(blockEnd - position),
                      options.sampleRate, AudioPluginBase::kMidiQueueSize);
        queueBlockEvents(*plugin, events, nextEvent, block.endEvent, position, options.sampleRate);
        nextEvent = block.endEvent;
        float* outputs[] = {left.data(), right.data()};
        plugin->process(position, nullptr, outputs, 1, block.frames);
        if (!wav.write(left.data(), right.data(), block.frames, error))
            return fail(error);
        position += block.frames;
        if (progress && Clock::now() - lastShown > std::chrono::milliseconds(250)) {
            showProgress(position, total, options.sampleRate);
            lastShown = Clock::now();
        }
    }
    if (progress) {
        showProgress(total, total, options.sampleRate);
        std::fputc('\n', stderr);
    }
    plugin->suspend();
    if (!wav.close(error))
        return fail(error);
    std::printf("tinelo-play: wrote %s (%.1f s at %d Hz)\n", options.outPath.c_str(), seconds,
                rate);
    return 0;
}
