// ClassicEP: descriptor, extensions and the engine's hooks.
#include "instrument/ClassicEP.h"

#include <cstring>

namespace {

// Entries "key^value", one after another, closed by an empty entry (the literal's
// own NUL after the last one).
constexpr char kDescriptor[] =
    "version^2.0\0"
    "name^Quarve Tinelo\0"
    "vendor^Quarve Technologies\0"
    "desc^Quarve Tinelo\0"
    "synth^true\0"
    "inputs^0\0"
    "outputs^2\0"
    "latency^0\0"
    "presetdir^Quarve Tinel\0"
    "vstid^QVT7\0"
    "manuf^QRVX\0"
    "auexport^QuarvexTinel\0"
    "cfbundleid^com.quarvetechnologies.tinelo\0"
    "vst3cat^kPlugCategSynth\0"
    "vst3subcat^Instrument\0"
    "vst3uuid^5E1A7C3B-92D4-4F6E-A815-3C7B0D9E2F41\0"
    "rtascat^ePlugInCategory_SWGenerators\0"
    "shortname^QvTinel\0";

// The VST 2 unique id "QVT7" stored so that it reads as a little-endian int32.
constexpr char kVstUid[4] = {'7', 'T', 'V', 'Q'};
constexpr char kVendor[] = "Quarve Technologies";

// Copies an answer only when it fits whole: a cut id or an unterminated name
// would be worse than none.
std::int32_t answer(void* buffer, std::int32_t size, const void* data, std::int32_t length) {
  if (!buffer || size < length) return 0;
  std::memcpy(buffer, data, static_cast<std::size_t>(length));
  return 1;
}

}  // namespace

ClassicEP::ClassicEP() = default;

std::int32_t ClassicEP::extension(const char* name, void* buffer, std::int32_t size, std::int32_t) {
  if (!name) return 0;
  if (std::strcmp(name, "vstuid") == 0) return answer(buffer, size, kVstUid, sizeof kVstUid);
  if (std::strcmp(name, "vendor") == 0) return answer(buffer, size, kVendor, sizeof kVendor);
  return 0;
}

const char* ClassicEP::getDescriptorBlock(std::int32_t index) {
  return index == 0 ? kDescriptor : nullptr;
}

tinelo::EngineParameters ClassicEP::engineParameters() const {
  return {decay, release,    drive,    driveCurve, velCurve,  volume,    masterFilter,
          q,     roomAmount, roomSize, revAmount,  revLength, revDamping};
}

bool ClassicEP::resume() {
  engine_.resume(getSampleRate(), engineParameters());
  return true;
}

void ClassicEP::reset() { engine_.reset(getSampleRate(), engineParameters(), recomputeCounter); }

void ClassicEP::process(std::int64_t, float**, float** outputs, std::int32_t stride,
                        std::int32_t frames) {
  renderSegments(outputs, stride, frames);
}

// One segment into channels 0 and 1 (the instrument is stereo); the pointers move on
// past it.
void ClassicEP::renderVoices(float** outputs, std::int32_t stride, std::int32_t frames) {
  if (frames <= 0) return;
  engine_.renderSegment(outputs[0], outputs[1], stride, frames, getSampleRate(), engineParameters(),
                        recomputeCounter);
  const std::ptrdiff_t advance = static_cast<std::ptrdiff_t>(frames) * stride;
  outputs[0] += advance;
  outputs[1] += advance;
}

void ClassicEP::handleMidiEvent(const MidiEvent& event) {
  engine_.handleMidi(event.bytes[0], event.bytes[1], event.bytes[2], getSampleRate(),
                     engineParameters());
}
