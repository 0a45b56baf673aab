// The whole engine: segments, reset, and finite output for hostile inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "instrument/PianoEngine.h"
#include "instrument/SoftClip.h"

namespace tinelo {
namespace {

// Collects the frames of successive render calls; left and right always grow by the same count.
struct Rendered {
    std::vector<float> left, right;
};

// Keeps one PianoEngine together with its rate, parameters and recompute counter, so every call
// receives the same three values; the constructor calls resume before reset.
class Engine {
public:
    explicit Engine(float rate, EngineParameters params = {}) : rate_(rate), params_(params) {
        engine_->resume(rate_, params_);
        engine_->reset(rate_, params_, counter_);
    }
    void midi(int status, int d1, int d2) { engine_->handleMidi(status, d1, d2, rate_, params_); }
    // Appends frames after the ones already held, so several calls build one continuous recording;
    // the engine writes with stride 1 straight into the grown vectors.
    void render(Rendered& out, int frames) {
        const size_t at = out.left.size();
        out.left.resize(at + frames);
        out.right.resize(at + frames);
        engine_->renderSegment(out.left.data() + at, out.right.data() + at, 1, frames, rate_,
                               params_, counter_);
    }
    PianoEngine& operator*() { return *engine_; }
    EngineParameters& params() { return params_; }
    int32_t& counter() { return counter_; }

private:
    std::unique_ptr<PianoEngine> engine_ = std::make_unique<PianoEngine>();
    float rate_;
    EngineParameters params_;
    // Starts at 1; the first test expects the constructor's reset to leave it at 0, and the second
    // sets it back to 1 to make the next segment pick up parameter changes.
    int32_t counter_ = 1;
};

// Written as !(fabs < limit) so that NaN fails too, because every comparison with NaN is false;
// infinities and anything of magnitude 10 or more also fail.
bool allFinite(const Rendered& r, float limit = 10.0f) {
    for (size_t k = 0; k < r.left.size(); ++k)
        if (!(std::fabs(r.left[k]) < limit) || !(std::fabs(r.right[k]) < limit))
            return false;
    return true;
}

// Largest absolute sample, starting from 0, so an empty vector gives 0.
float peak(const std::vector<float>& v) {
    float p = 0;
    for (float x : v)
        p = std::max(p, std::fabs(x));
    return p;
}

TEST(PianoEngine, ResetComputesTheChainAndSilences) {
    Engine e(44100.0f);
    EXPECT_EQ(e.counter(), 0);
    EXPECT_NEAR((*e).master().filter().b0, 0.1345435f, 1e-7f);
    EXPECT_EQ((*e).master().room().delay(), 220);
    e.midi(0x90, 60, 100);
    Rendered out;
    e.render(out, 512);
    EXPECT_GT(peak(out.left), 0.01f);
    EXPECT_NE(out.left, out.right); // the room makes it stereo
    int32_t& counter = e.counter();
    (*e).reset(44100.0f, e.params(), counter);
    EXPECT_EQ((*e).voices().activeVoiceCount(), 0);
}

TEST(PianoEngine, RecomputeCounterAppliesFilterChangesAtTheNextSegment) {
    Engine e(44100.0f);
    e.params().filterHz = 500.0f;
    Rendered out;
    e.render(out, 16);
    EXPECT_NEAR((*e).master().filter().b0, 0.1345435f, 1e-7f); // not bumped: unchanged
    // Raising the counter is what asks for a recompute: after one more segment it reads 0 again
    // and the filter reflects 500 Hz.
    e.counter() = 1;
    e.render(out, 16);
    EXPECT_EQ(e.counter(), 0);
    EXPECT_LT((*e).master().filter().b0, 0.01f);
}

TEST(PianoEngine, VolumeOverDriveIsTheOutputGain) {
    EngineParameters quiet;
    quiet.drive = 1.0f;
    EngineParameters loud = quiet;
    loud.drive = 0.25f; // gain 4, but also a quieter voice level
    Engine a(44100.0f, quiet), b(44100.0f, loud);
    a.midi(0x90, 40, 127);
    b.midi(0x90, 40, 127);
    Rendered ra, rb;
    a.render(ra, 2048);
    b.render(rb, 2048);
    EXPECT_TRUE(allFinite(ra));
    EXPECT_TRUE(allFinite(rb));
    // Despite the quieter voice level, the gain of 4 must still leave b at least 20% louder than
    // a.
    EXPECT_GT(peak(rb.left), peak(ra.left) * 1.2f);
}

// A 64-note chord at velocity 100 drives the chain far past the clip's knee: without
// reverb the output never exceeds the clip's peak (it used to fold over and reach +34 dBFS).
TEST(PianoEngine, FullChordStaysWithinTheClipsPeak) {
    EngineParameters dry;
    dry.revAmount = 0.0f;
    Engine e(48000.0f, dry);
    // Notes 30 to 93: 64 notes at once.
    for (int note = 30; note < 94; ++note)
        e.midi(0x90, note, 100);
    Rendered out;
    // 50 blocks of 256 give 12,800 frames.
    for (int block = 0; block < 50; ++block)
        e.render(out, 256);
    // The peak must reach 0.8 so that the clip is really driven, not just passed by a quiet
    // signal.
    EXPECT_GT(peak(out.left), 0.8f);
    EXPECT_LE(peak(out.left), kSoftClipPeak);
    EXPECT_LE(peak(out.right), kSoftClipPeak);
}

// Hostile inputs: stray high bits in MIDI data, very low rates, a filter at Nyquist,
// parameters beyond their ranges. The output stays finite.
TEST(PianoEngine, HostileInputsGiveFiniteOutput) {
    struct Case {
        float rate;
        float filterHz;
        float roomSize;
        float drive;
    } cases[] = {{22050.0f, 20000.0f, 1.0f, 1.0f},  {32000.0f, 20000.0f, 1.0f, 1.0f},
                 {44100.0f, 1e7f, 30.0f, 1.0f},     {100.0f, 7000.0f, 0.5f, 1.0f},
                 {8000.0f, 20000.0f, 0.05f, 0.25f}, {192000.0f, 20000.0f, 1.0f, 1.0f}};
    for (const Case& c : cases) {
        EngineParameters p;
        p.filterHz = c.filterHz;
        p.roomSize = c.roomSize;
        p.drive = c.drive;
        p.q = 1.41f;
        p.revAmount = 1.0f;
        Engine e(c.rate, p);
        // Channels cycle 0 to 15, and every data byte has the high bit set; for i above 6, i*37
        // also goes past 255.
        for (int i = 0; i < 70; ++i)
            e.midi(0x90 | (i & 15), 0x80 | (i * 37), 0xFF);
        // A controller message for 64, with the high bit set and value 0xFF.
        e.midi(0xB0, 64 | 0x80, 0xFF);
        Rendered out;
        for (int block = 0; block < 40; ++block)
            e.render(out, 256);
        EXPECT_TRUE(allFinite(out)) << "rate " << c.rate << " filter " << c.filterHz;
    }
}

} // namespace
} // namespace tinelo
