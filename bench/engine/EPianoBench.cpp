// The same measures of another electric piano, mda ePiano (an LV2 plug-in, through the
// host in bench/lv2), so that our engine's figures can be read as ratios measured in
// the same run: the same notes at 48 kHz, CPU time inside the render call, one rendered
// second per iteration. It sounds at most 32 voices.
//   BM_EPiano/voices/block:      against BM_ThirtyTwoVoices and BM_SoundingVoices;
//   BM_EPianoPaced/voices/mode:  against BM_ThirtyTwoVoicesPaced (modes as there).
#include <cmath>
#include <memory>
#include <string>

#include "bench/engine/PacedBlocks.h"
#include "bench/lv2/Lv2Instrument.h"

namespace tinelo::bench {
namespace {

constexpr const char* kEPianoUri = "http://drobilla.net/plugins/mda/EPiano";

// Its notes decay below hearing in about 25 s even at the longest decay, and a key
// struck again while it sounds takes another voice; so every this many seconds a fresh
// instance strikes them again, as our benchmarks clear the instrument to do so.
constexpr int kSecondsBetweenStrikes = 8;

constexpr const char* kSilent = "mda ePiano rendered silence or non-finite samples";
constexpr const char* kNotAgain = "mda ePiano did not instantiate again";

class EPiano {
public:
    // Loaded, with its longest decay (as our instrument runs with Decay at 20 s), and the
    // benchmark failed when it cannot load.
    EPiano(benchmark::State& state, int voices, int block) : voices_(voices), block_(block) {
        std::string why;
        plugin_ = Lv2Instrument::load(kEPianoUri, kRate, block, why);
        if (!plugin_) {
            state.SkipWithError(why.c_str());
            return;
        }
        plugin_->setControl("env_decay", 1.0f);
        state.SetLabel("mda ePiano");
    }

    bool loaded() const { return plugin_ != nullptr; }

    // Strikes the notes and renders a second; false unless it rendered finite sound.
    bool start() {
        strike();
        renderSecond();
        bool heard = false;
        for (int channel = 0; channel < plugin_->audioOutputCount(); ++channel) {
            const float* out = plugin_->audioOutput(channel);
            for (int i = 0; i < block_; ++i) {
                if (!std::isfinite(out[i]))
                    return false;
                heard = heard || out[i] != 0.0f;
            }
        }
        return heard;
    }

    // Every kSecondsBetweenStrikes seconds, a fresh instance with the notes struck again
    // in the next block; false when it failed to instantiate.
    bool keepSounding() {
        if (++seconds_ % kSecondsBetweenStrikes != 0)
            return true;
        if (!plugin_->restart())
            return false;
        strike();
        return true;
    }

    void renderBlock(int frames) {
        plugin_->run(frames);
        benchmark::DoNotOptimize(plugin_->audioOutput(0));
    }

    // One second, the last block shorter where the block does not divide it.
    void renderSecond() {
        for (int done = 0; done < kSecond; done += block_)
            renderBlock(kSecond - done < block_ ? kSecond - done : block_);
    }

private:
    void strike() {
        for (const MidiEvent& event : noteEvents(voices_))
            plugin_->queueMidi(event.frameOffset, event.bytes, 3);
    }

    std::unique_ptr<Lv2Instrument> plugin_;
    int voices_;
    int block_;
    int seconds_ = 0;
};

// Blocks one after another with warm caches.
void BM_EPiano(benchmark::State& state) {
    EPiano piano(state, int(state.range(0)), int(state.range(1)));
    if (!piano.loaded())
        return;
    if (!piano.start()) {
        state.SkipWithError(kSilent);
        return;
    }
    for (auto _ : state) {
        piano.renderSecond();
        state.PauseTiming();
        const bool sounding = piano.keepSounding();
        state.ResumeTiming();
        if (!sounding) {
            state.SkipWithError(kNotAgain);
            break;
        }
    }
}
BENCHMARK(BM_EPiano)
    ->Args({32, 64})
    ->Args({32, 256})
    ->Args({1, 256})
    ->Apply(reportMinimum)
    ->Unit(benchmark::kMillisecond);

void BM_EPianoPaced(benchmark::State& state) {
    const bool sleeping = state.range(1) == 1;
    EPiano piano(state, int(state.range(0)), kPacedBlock);
    if (!piano.loaded())
        return;
    if (!piano.start()) {
        state.SkipWithError(kSilent);
        return;
    }
    timespec due;
    clock_gettime(CLOCK_MONOTONIC, &due);
    for (auto _ : state) {
        state.SetIterationTime(pacedSecond(sleeping, due, [&] { piano.renderBlock(kPacedBlock); }));
        if (!piano.keepSounding()) {
            state.SkipWithError(kNotAgain);
            break;
        }
    }
}
BENCHMARK(BM_EPianoPaced)->Args({32, 0})->Args({32, 1})->Apply(reportMinimum)->Apply(pacedTiming);

} // namespace
} // namespace tinelo::bench
