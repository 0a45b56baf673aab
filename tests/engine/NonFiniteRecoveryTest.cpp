// A value that is not finite inside the master chain or the reverb ends with its block:
// the recursions would keep it for good, the block-level check clears the stage.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "instrument/ClassicEP.h"
#include "instrument/MasterChain.h"
#include "instrument/Reverb.h"
#include "plugin/PluginInterface.h"

namespace tinelo {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr int kFrames = 512;

bool allFinite(const std::vector<float>& samples) {
    for (float s : samples)
        if (!std::isfinite(s))
            return false;
    return true;
}

TEST(NonFiniteRecovery, MasterChainStartsAgainFromSilence) {
    for (float poison : {kNaN, kInf, -kInf}) {
        auto chain = std::make_unique<MasterChain>();
        chain->recompute({7000.0f, 0.6f, 1.0f, 0.5f, 44100.0f});
        chain->clearFilters();
        std::vector<float> left(kFrames, 0.1f), right(kFrames, -0.1f);
        left[100] = poison;
        chain->process(left.data(), right.data(), 1, kFrames, 1.0f);

        // Without the check the recursions keep the value: a silent block stays broken.
        std::vector<float> quietL(kFrames, 0.0f), quietR(kFrames, 0.0f);
        chain->process(quietL.data(), quietR.data(), 1, kFrames, 1.0f);
        ASSERT_FALSE(allFinite(quietL)) << poison;

        EXPECT_TRUE(chain->clearIfNonFinite()) << poison;
        std::fill(quietL.begin(), quietL.end(), 0.0f);
        chain->process(quietL.data(), quietR.data(), 1, kFrames, 1.0f);
        EXPECT_TRUE(allFinite(quietL) && allFinite(quietR)) << poison;
        EXPECT_FALSE(chain->clearIfNonFinite()) << poison; // nothing left to clear
    }
}

TEST(NonFiniteRecovery, ReverbStartsAgainFromSilence) {
    const ReverbSettings settings{44100.0f, 0.5f, 2.0f, 0.33f};
    for (float poison : {kNaN, kInf}) {
        auto reverb = std::make_unique<Reverb>();
        reverb->update(settings);
        reverb->clear();
        std::vector<float> left(kFrames, 0.2f), right(kFrames, 0.2f);
        right[7] = poison;
        reverb->processSegment(left.data(), right.data(), 1, kFrames, settings);

        std::vector<float> quietL(kFrames, 0.0f), quietR(kFrames, 0.0f);
        reverb->processSegment(quietL.data(), quietR.data(), 1, kFrames, settings);
        ASSERT_FALSE(allFinite(quietL) && allFinite(quietR)) << poison;

        EXPECT_TRUE(reverb->clearIfNonFinite()) << poison;
        for (int block = 0; block < 8; ++block) { // past every ring's length
            std::fill(quietL.begin(), quietL.end(), 0.0f);
            std::fill(quietR.begin(), quietR.end(), 0.0f);
            reverb->processSegment(quietL.data(), quietR.data(), 1, kFrames, settings);
            ASSERT_TRUE(allFinite(quietL) && allFinite(quietR)) << poison << " block " << block;
        }
        EXPECT_FALSE(reverb->clearIfNonFinite()) << poison;
    }
}

// However a value that is not finite gets into the engine (here an engine field written
// past the registry), the instrument's next block is finite again.
TEST(NonFiniteRecovery, TheInstrumentChecksAfterEveryBlock) {
    PluginInterface* plugin = createPlugin();
    plugin->setSampleRate(44100.0f);
    plugin->resume();
    auto& engine = dynamic_cast<ClassicEP&>(*plugin);
    MidiEvent note{};
    note.bytes[0] = 0x90;
    note.bytes[1] = 60;
    note.bytes[2] = 110;
    plugin->queueMidi(&note, 1);

    std::vector<float> left(kFrames), right(kFrames);
    float* outputs[2] = {left.data(), right.data()};
    plugin->process(-1, nullptr, outputs, 1, kFrames);
    ASSERT_TRUE(allFinite(left));

    const float volume = engine.volume;
    engine.volume = kInf;
    plugin->process(-1, nullptr, outputs, 1, kFrames);
    EXPECT_FALSE(allFinite(left));
    engine.volume = volume;
    for (int block = 0; block < 8; ++block) {
        plugin->process(-1, nullptr, outputs, 1, kFrames);
        ASSERT_TRUE(allFinite(left) && allFinite(right)) << "block " << block;
    }
    plugin->release();
}

} // namespace
} // namespace tinelo
