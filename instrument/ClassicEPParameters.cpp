// ClassicEP's thirteen parameters: ids, names, units, ranges and defaults. The
// registration order is each parameter's index; the ids are the keys of saved states.
#include "instrument/ClassicEP.h"
#include "instrument/SampleBlocks.h"

#include "plugin/ParameterConverters.h"

namespace tinelo {

void ClassicEP::initParameters() {
    // The shared tone table patches its interpolation guard on first use, once per
    // process; using it here keeps that first use (and its one-time guard) off the
    // render thread's first note.
    tinelo::sampleBlock(0);

    // Plain defaults: the engine's.
    const tinelo::EngineParameters defaults;
    decay = defaults.decay;
    release = defaults.release;
    drive = defaults.drive;
    driveCurve = defaults.driveCurve;
    velCurve = defaults.velCurve;
    volume = defaults.volume;
    masterFilter = defaults.filterHz;
    q = defaults.q;
    roomAmount = defaults.roomAmount;
    roomSize = defaults.roomSize;
    revAmount = defaults.revAmount;
    revLength = defaults.revLength;
    revDamping = defaults.revDamping;

    // Registration reads each field's plain default and derives the normalised one.
    registerParameter(&decay, "rel1", "Decay", convertTime, 0.01f, 20.0f, 1.0f);
    registerParameter(&release, "rel2", "Release", convertTime, 0.01f, 20.0f, 1.0f);
    registerParameter(&drive, "dgain", "Drive", convertDecibel, 0.25f, 1.0f, 1.0f);
    registerParameter(&driveCurve, "dcurve", "Drive Curve", convertPercent, 0.0f, 1.0f, 1.0f);
    registerParameter(&velCurve, "vcurve", "Vel. Curve", convertPercent, 0.0f, 1.0f, 1.0f);
    registerParameter(&volume, "ogain", "Volume", convertDecibel, 0.0f, 1.0f, 1.0f);
    registerParameter(&masterFilter, "freq", "Master Filter", convertFrequency, 500.0f, 20000.0f,
                      1.0f);
    registerParameter(&q, "q", "Q", convertTwoDecimals, 0.4f, 1.41f, 1.0f);
    registerParameter(&roomAmount, "room", "Room Amount", convertPercent, 0.0f, 1.0f, 1.0f);
    registerParameter(&roomSize, "roomsize", "Room Size", convertPercent, 0.05f, 1.0f, 1.0f);
    registerParameter(&revAmount, "revamount", "Rev. Amount", convertPercent, 0.0f, 1.0f, 1.0f);
    registerParameter(&revLength, "revlength", "Rev. Length", convertTime, 0.3f, 10.0f, 1.0f);
    registerParameter(&revDamping, "damping", "Rev. Damping", convertPercent, 0.0f, 1.0f, 1.0f);

    // The master chain recomputes its filter and room when one of these changed.
    recomputeCounter = 1;
    bindParameterCounter(&masterFilter, &recomputeCounter);
    bindParameterCounter(&q, &recomputeCounter);
    bindParameterCounter(&roomAmount, &recomputeCounter);
    bindParameterCounter(&roomSize, &recomputeCounter);
}

} // namespace tinelo
