#include "instrument/VoiceEngine.h"

#include <algorithm>
#include <cmath>

#include "instrument/KeyMap.h"
#include "instrument/LaneKernels.h"
#include "instrument/Prefetch.h"
#include "instrument/TransferCurve.h"
#include "instrument/SampleBlocks.h"
#include "instrument/VoicePass.h"

namespace tinelo {
namespace {

constexpr int kControllerSustain = 64;
constexpr int kControllerAllNotesOff = 123;
constexpr float kOneTwelfth = 0.083333336f;

} // namespace

float decayCoefficient(float sampleRate, float seconds) {
    return float(std::pow(0.001, 1.0 / (double(sampleRate) * double(seconds))));
}

VoiceEngine::VoiceEngine() : lanes_(laneKernels(defaultSimdPath())) {}

void VoiceEngine::setSimdPath(SimdPath path) {
    lanes_ = laneKernels(path);
}

void VoiceEngine::prepare(float sampleRate) {
    leak_ = float(std::pow(0.99, 44100.0 / double(sampleRate)));
    rateScale_ = 44100.0f / sampleRate;
}

Voice VoiceEngine::voice(int index) const {
    const VoiceRecord& r = records_[index];
    return {.state = r.state,
            .note = r.note,
            .age = r.age,
            .samples = r.samples,
            .level = state_.level[index],
            .decay = state_.decay[index],
            .position = state_.position[index],
            .increment = state_.increment[index],
            .integrator = state_.integrator[index],
            .volume = state_.volume[index]};
}

void VoiceEngine::reset() {
    for (VoiceRecord& r : records_)
        r.state = kVoiceFree;
    sustain_ = 0;
    ageCounter_ = 0;
}

int VoiceEngine::activeVoiceCount() const {
    int count = 0;
    for (const VoiceRecord& r : records_)
        count += r.state != kVoiceFree;
    return count;
}

void VoiceEngine::handleMidi(uint8_t status, uint8_t data1, uint8_t data2,
                             const VoiceSettings& settings) {
    // Data bytes are 7-bit; a stray high bit must not pick a key outside the map.
    const int first = data1 & 0x7F;
    const int second = data2 & 0x7F;
    switch (status >> 4) {
    case 0x8: noteOff(first, settings); break;
    case 0x9:
        if (second == 0)
            noteOff(first, settings);
        else
            noteOn(first, second, settings);
        break;
    case 0xB:
        if (first == kControllerAllNotesOff)
            allNotesOff(settings);
        if (first == kControllerSustain)
            setSustain(second, settings);
        break;
    default: break;
    }
}

// Voice 0 is never stolen. Prefer the oldest voice already playing this note (among
// those started since the age counter last restarted), else the oldest of all.
int VoiceEngine::stealVoice(int note) const {
    int victim = -1;
    for (int i = 1; i < kVoiceCount; ++i) {
        const VoiceRecord& v = records_[i];
        if (v.note == note && v.age < ageCounter_ && (victim < 0 || v.age < records_[victim].age))
            victim = i;
    }
    if (victim >= 0)
        return victim;
    victim = 1;
    for (int i = 2; i < kVoiceCount; ++i)
        if (records_[i].age < records_[victim].age)
            victim = i;
    return victim;
}

int VoiceEngine::takeVoice(int note) {
    for (int i = 0; i < kVoiceCount; ++i)
        if (records_[i].state == kVoiceFree)
            return i;
    records_[stealVoice(note)].state = kVoiceFree; // cut at once, no fade
    for (int i = 0; i < kVoiceCount; ++i)
        if (records_[i].state == kVoiceFree)
            return i;
    return 0; // not reached: the victim is free
}

void VoiceEngine::noteOn(int note, int velocity, const VoiceSettings& settings) {
    const int index = takeVoice(note);
    VoiceRecord& v = records_[index];
    v.note = note;
    v.state = kVoicePlaying;

    const KeyMapping map = mapKey(note);
    const float w = float(velocity) * 0.007874016f;
    const float velocityLevel =
        float(std::pow(double(w), double(4.0f * (settings.driveCurve * settings.driveCurve))));
    const float keyLevel = std::pow(0.5464884f, float(57 - map.key) * kOneTwelfth);
    v.samples = sampleBlock(map.block);
    v.age = ageCounter_++;
    state_.base[index] = static_cast<int32_t>(v.samples - sampleBlock(0));
    state_.level[index] = keyLevel * settings.drive * 0.082801335f * rateScale_ * velocityLevel;
    state_.volume[index] =
        float(std::pow(double(w), double(4.0f * (settings.velCurve * settings.velCurve))));
    state_.position[index] = 0.0f;
    state_.integrator[index] = 0.0f;
    float increment =
        std::pow(2.0f, float(map.key - 57) * kOneTwelfth) * 44100.0f / settings.sampleRate;
    // A sample rate that is not positive must not send the read position backwards.
    if (!(increment >= 0.0f))
        increment = 0.0f;
    state_.increment[index] = increment;
    state_.decay[index] = decayCoefficient(settings.sampleRate, settings.decay);
}

void VoiceEngine::noteOff(int note, const VoiceSettings& settings) {
    const float release = decayCoefficient(settings.sampleRate, settings.release);
    int quiet = 0; // voices that are free or play this note
    for (int i = 0; i < kVoiceCount; ++i) {
        VoiceRecord& v = records_[i];
        if (v.state == kVoiceFree) {
            ++quiet;
            continue;
        }
        if (v.note != note)
            continue;
        ++quiet;
        if (sustain_ == 1)
            v.state = kVoiceHeld;
        else
            state_.decay[i] = release;
    }
    // Nothing else sounds: stealing can start counting ages afresh.
    if (quiet == kVoiceCount)
        ageCounter_ = 0;
}

void VoiceEngine::setSustain(int value, const VoiceSettings& settings) {
    sustain_ = value != 0 ? 1 : 0;
    if (sustain_)
        return;
    const float release = decayCoefficient(settings.sampleRate, settings.release);
    for (int i = 0; i < kVoiceCount; ++i)
        if (records_[i].state == kVoiceHeld)
            state_.decay[i] = release;
}

void VoiceEngine::allNotesOff(const VoiceSettings& settings) {
    const float release = decayCoefficient(settings.sampleRate, settings.release);
    for (float& decay : state_.decay)
        decay = release;
}

void VoiceEngine::prefetch(int frames) const {
    bool any = false;
    const int n = frames < 256 ? frames : 256;
    for (int i = 0; i < kVoiceCount; ++i) {
        if (records_[i].state == kVoiceFree)
            continue;
        const Voice v = voice(i);
        any = true;
        // From the read position on for the frames' steps, the four-point reads included;
        // a run that reaches the loop end goes on from the loop start.
        const float reach = float(n) * v.increment + 4.0f;
        if (!(v.position >= 0.0f && v.position < float(kLoopEnd) && reach < float(kLoopLength)))
            continue;
        const int first = int(v.position);
        const int last = std::min(int(v.position + reach), kLoopEnd + 4);
        prefetchRange(v.samples + first, std::size_t(last - first) * sizeof(float));
        if (v.position + reach > float(kLoopEnd))
            prefetchRange(v.samples + kLoopStart,
                          std::size_t(v.position + reach - float(kLoopEnd)) * sizeof(float));
    }
    if (any)
        prefetchRange(kTransferCurve.data(), sizeof kTransferCurve);
}

int VoiceEngine::render(float* left, float* right, int stride, int frames) {
    if (frames <= 0)
        return 0;
    // Every sounding voice, in index order.
    int32_t sounding[kVoiceCount];
    int count = 0;
    for (int i = 0; i < kVoiceCount; ++i)
        if (records_[i].state != kVoiceFree)
            sounding[count++] = i;
    if (count == 0)
        return 0;
    if (!lanes_) {
        for (int n = 0; n < count; ++n) {
            const int i = sounding[n];
            Voice v = voice(i);
            renderVoicePlain(v, leak_, left, right, stride, frames);
            records_[i].state = v.state;
            state_.level[i] = v.level;
            state_.position[i] = v.position;
            state_.integrator[i] = v.integrator;
        }
        return count;
    }
    // Whole vectors of the widest lanes, then what is left in the narrowest lanes that hold
    // it. Each call adds its voices after the ones before, so every frame still sums the
    // voices in index order.
    const LaneKernels* lanes = lanes_;
    for (int done = 0; done < count;) {
        const int remaining = count - done;
        while (lanes->narrower && remaining <= lanes->narrower->width)
            lanes = lanes->narrower;
        const int n = remaining >= lanes->width ? remaining - remaining % lanes->width : remaining;
        lanes->renderVoiceLanes(state_, sounding + done, n, leak_, left, right, stride, frames);
        done += n;
    }
    // Checked once per call: a voice that has died away is freed.
    for (int n = 0; n < count; ++n)
        if (double(state_.level[sounding[n]]) < kVoiceFreeLevel)
            records_[sounding[n]].state = kVoiceFree;
    return count;
}

} // namespace tinelo
