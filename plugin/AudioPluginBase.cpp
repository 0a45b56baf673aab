// AudioPluginBase: descriptor answers, MIDI queue, bypass and the segment loop.
#include "plugin/AudioPluginBase.h"

#include <algorithm>
#include <cstring>

#include "plugin/PluginDescriptor.h"

namespace tinelo {

// A cache value of -1, or a null nameCache, means the answer has not been looked up yet.
AudioPluginBase::AudioPluginBase()
    : nameCache(nullptr), offline(false), sideChainConnected(false), synthCache(-1),
      midiInputsCache(-1), inputsCache(-1), outputsCache(-1), latencyCache(-1), tailCache(-1),
      samplePosition(0), flushDenormals(true) {}

// ---- Descriptor

const char* AudioPluginBase::getDescriptor(const char* key) {
    // A null key finds nothing without asking for any block.
    if (!key)
        return nullptr;
    // Blocks are searched from index 0 upward until getDescriptorBlock returns null, so a key
    // found in an earlier block hides the same key in later ones.
    for (std::int32_t index = 0;; ++index) {
        const char* block = getDescriptorBlock(index);
        if (!block)
            return nullptr;
        if (const char* value = descriptorFind(block, key))
            return value;
    }
}

// With no blocks, every descriptor lookup returns null and each answer falls back to its default.
const char* AudioPluginBase::getDescriptorBlock(std::int32_t) {
    return nullptr;
}

std::int32_t AudioPluginBase::cachedInteger(std::atomic<std::int32_t>& cache, const char* key,
                                            std::int32_t fallback) {
    // Relaxed loads are enough because racing threads compute and store the same value. A negative
    // result is not kept as cached and is looked up again on the next call.
    std::int32_t value = cache.load(std::memory_order_relaxed);
    if (value < 0) {
        value = descriptorInteger(getDescriptor(key), fallback);
        cache.store(value, std::memory_order_relaxed);
    }
    return value;
}

bool AudioPluginBase::isSynth() {
    std::int32_t value = synthCache.load(std::memory_order_relaxed);
    if (value < 0) {
        // Stored as 0 or 1 so the -1 marker stays free for the unfilled state.
        value = descriptorFlag(getDescriptor("synth")) ? 1 : 0;
        synthCache.store(value, std::memory_order_relaxed);
    }
    return value != 0;
}

std::int32_t AudioPluginBase::getNumMidiInputs() {
    // Without a "midi" key, a synth reports one MIDI input and anything else reports none.
    return cachedInteger(midiInputsCache, "midi", isSynth() ? 1 : 0);
}

bool AudioPluginBase::wantsMidi() {
    return getNumMidiInputs() > 0;
}

const char* AudioPluginBase::getName() {
    // The acquire load pairs with the release store below, so a thread that sees the pointer also
    // sees the string it points to.
    const char* name = nameCache.load(std::memory_order_acquire);
    if (!name) {
        name = getDescriptor("name");
        if (!name)
            name = "Audio Plugin";
        nameCache.store(name, std::memory_order_release);
    }
    return name;
}

std::int32_t AudioPluginBase::getNumInputs() {
    // Without an "inputs" key, a synth reports 0 inputs and an effect reports 2.
    return cachedInteger(inputsCache, "inputs", isSynth() ? 0 : 2);
}

std::int32_t AudioPluginBase::getNumOutputs() {
    return cachedInteger(outputsCache, "outputs", 2);
}

std::int32_t AudioPluginBase::getLatency() {
    return cachedInteger(latencyCache, "latency", 0);
}

std::int32_t AudioPluginBase::getTail() {
    return cachedInteger(tailCache, "tail", 0);
}

// ---- Fixed answers and defaults that AudioPluginFinal replaces

std::int32_t AudioPluginBase::extension(const char*, void*, std::int32_t, std::int32_t) {
    return 0;
}

std::int32_t AudioPluginBase::getNumSideChainInputs() {
    return 0;
}
SpeakerMask AudioPluginBase::getSideChainSpeakerMask() {
    return SPEAKER_MASK_MONO;
}
void AudioPluginBase::setSideChainConnected(bool connected) {
    sideChainConnected = connected;
}
bool AudioPluginBase::isSideChainConnected() {
    return sideChainConnected;
}
void AudioPluginBase::setSampleRate(float) {}
void AudioPluginBase::setBlockSize(std::int32_t) {}
void AudioPluginBase::setTempo(double) {}
void AudioPluginBase::setPlaying(bool) {}
void AudioPluginBase::setOffline(bool value) {
    offline = value;
}
void AudioPluginBase::reset() {}
bool AudioPluginBase::resume() {
    return true;
}
void AudioPluginBase::suspend() {}
void AudioPluginBase::process(std::int64_t, float**, float**, std::int32_t, std::int32_t) {}
float AudioPluginBase::getParameterExtra() {
    return 0.0f;
}
bool AudioPluginBase::isChannelConfigSupported(SpeakerMask, SpeakerMask, std::int32_t) {
    return false;
}
void AudioPluginBase::setChannelConfig(SpeakerMask, SpeakerMask, std::int32_t) {}
bool AudioPluginBase::hasMethods() {
    return true;
}
PluginMethod AudioPluginBase::getMethod(const char*, const char*) {
    return nullptr;
}
void AudioPluginBase::initParameters() {}
std::int64_t AudioPluginBase::getSamplePosition() {
    return samplePosition;
}
void AudioPluginBase::flushParameterChanges() {}

// The storage is bound as its own mirror; unbindParameterMirror passes a null mirror instead.
std::int32_t AudioPluginBase::bindParameterSelf(float* storage) {
    return bindParameterMirror(storage, storage);
}

std::int32_t AudioPluginBase::unbindParameterMirror(float* storage) {
    return bindParameterMirror(storage, nullptr);
}

bool AudioPluginBase::getTimeInfo(TimeInfo* out) {
    if (!out)
        return false;
    // The host writes the time info into out; any nonzero answer counts as success.
    return callHost(HOST_GET_TIME_INFO, "", out, sizeof(TimeInfo), EXT_WRITE) != 0;
}

// ---- MIDI queue

void AudioPluginBase::queueMidi(const MidiEvent* events, std::int32_t count) {
    // Events are dropped when the instrument takes no MIDI, so the queue only fills for
    // instruments whose getNumMidiInputs is above zero.
    if (!events || count <= 0 || !wantsMidi())
        return;
    for (std::int32_t i = 0; i < count; ++i)
        midiQueue.push(events[i]);
}

void AudioPluginBase::handleSysEx(std::int32_t, const std::uint8_t*, std::int32_t) {}

// ---- Rendering

void AudioPluginBase::renderSegments(float** outputs, std::int32_t stride, std::int32_t frames) {
    // Clamped so the segment array of kMaxChannels pointers is never overrun, even if the
    // descriptor asks for more outputs.
    const std::int32_t channels = std::clamp(getNumOutputs(), 0, kMaxChannels);
    float* segment[kMaxChannels];
    std::int32_t position = 0;

    auto renderUpTo = [&](std::int32_t end) {
        if (end <= position)
            return;
        // Each channel pointer moves by position frames of stride floats; for example stride 2 and
        // position 64 advance it by 128.
        const std::ptrdiff_t skip = static_cast<std::ptrdiff_t>(position) * stride;
        for (std::int32_t c = 0; c < channels; ++c)
            segment[c] = outputs[c] + skip;
        renderVoices(segment, stride, end - position);
    };

    // For example, with frames 256 and offsets -5, 100 and 300: -5 is handled at 0 with nothing
    // rendered; then frames 0–100 are rendered and the second event handled; then 100–256 are
    // rendered and the last event handled at 256.
    const std::int32_t count = midiQueue.size();
    for (std::int32_t i = 0; i < count; ++i) {
        const MidiEvent& event = midiQueue[i];
        // Offsets outside the block are limited to it: nothing is written past frames.
        const std::int32_t at = std::max(position, std::min(event.frameOffset, frames));
        renderUpTo(at);
        handleMidiEvent(event);
        position = at;
    }
    // Renders the tail after the last event, or the whole block when the queue is empty.
    renderUpTo(frames);
}

void AudioPluginBase::renderVoices(float**, std::int32_t, std::int32_t) {}

void AudioPluginBase::handleMidiEvent(const MidiEvent&) {}

void AudioPluginBase::processBypass(float** inputs, float** outputs, std::int32_t stride,
                                    std::int32_t frames) {
    // Output k receives input k where both exist; outputs beyond the input count, or all outputs
    // when inputs is null, receive silence.
    const std::int32_t outputCount = std::min(getNumOutputs(), kMaxChannels);
    if (!outputs || outputCount <= 0)
        return;
    const std::int32_t inputCount = inputs ? std::min(getNumInputs(), kMaxChannels) : 0;
    for (std::int32_t k = 0; k < outputCount; ++k) {
        float* out = outputs[k];
        // A missing output channel is skipped rather than written.
        if (!out)
            continue;
        const float* in = k < inputCount ? inputs[k] : nullptr;
        for (std::int32_t n = 0; n < frames; ++n) {
            const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(n) * stride;
            out[at] = in ? in[at] : 0.0f;
        }
    }
}

} // namespace tinelo
