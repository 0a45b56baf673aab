// ClassicEP: the electric-piano engine behind AudioPluginFinal<ClassicEP>.
//
// Files: ClassicEP.cpp (activation and rendering hooks), ClassicEPDescriptor.cpp
// (descriptor block and extension answers), ClassicEPParameters.cpp (parameter set).
// The block skeleton and the hook contract are described in plugin/AudioPluginBase.h.
#pragma once

#include <cstdint>

#include "instrument/PianoEngine.h"
#include "plugin/AudioPluginBase.h"

namespace tinelo {

class ClassicEP : public AudioPluginBase {
public:
    ClassicEP();

    std::int32_t extension(const char* name, void* buffer, std::int32_t size,
                           std::int32_t flags) override;
    void reset() override;
    bool resume() override;
    void process(std::int64_t samplePosition, float** inputs, float** outputs, std::int32_t stride,
                 std::int32_t frames) override;
    void initParameters() override;
    const char* getDescriptorBlock(std::int32_t index) override;

    // Engine hooks called by renderSegments.
    void renderVoices(float** outputs, std::int32_t stride, std::int32_t frames) override;
    void handleMidiEvent(const MidiEvent& event) override;

    // ---- Parameter fields (ClassicEPParameters.cpp) ----
    // Each holds its parameter's plain value after every flush (registered as its
    // own mirror); the engine reads them and never writes them.
    float decay = 0.0f;        // "rel1", seconds to fall by 60 dB while held
    float release = 0.0f;      // "rel2", seconds to fall by 60 dB after release
    float drive = 0.0f;        // "dgain", gain into the transfer curve
    float driveCurve = 0.0f;   // "dcurve", velocity response of the level
    float velCurve = 0.0f;     // "vcurve", velocity response of the output volume
    float volume = 0.0f;       // "ogain", output gain
    float masterFilter = 0.0f; // "freq", low-pass cutoff in Hz
    float q = 0.0f;            // "q", the filter's Q
    float roomAmount = 0.0f;   // "room"
    float roomSize = 0.0f;     // "roomsize"
    float revAmount = 0.0f;    // "revamount"
    float revLength = 0.0f;    // "revlength", seconds
    float revDamping = 0.0f;   // "damping"
    // Bumped by a flush that changes masterFilter, q, roomAmount or roomSize; the master
    // chain recomputes its coefficients when it is not 0 and sets it back to 0.
    std::int32_t recomputeCounter = 0;
    // ---- end of parameter fields ----

    // The sound: voices, master chain and reverb (read-only view for tests and tools).
    const tinelo::PianoEngine& engine() const { return engine_; }
    // The engine's vector path, for tests and benchmarks (TINELO_SIMD chooses it otherwise).
    void setSimdPath(tinelo::SimdPath path) { engine_.setSimdPath(path); }

private:
    tinelo::EngineParameters engineParameters() const;

    tinelo::PianoEngine engine_;
};

} // namespace tinelo
