#include "adapters/vst2/VST2WrapperEffect.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "adapters/common/BufferFrames.h"
#include "adapters/common/SpeakerMasks.h"
#include "adapters/vst2/VST2Support.h"

namespace tinelo {

namespace {

constexpr int kMaxChannels = 1024; // size of the channel pointer lists

std::atomic<VST2WrapperEffect::EditorFactory> editorFactory{nullptr};

int channelsOf(SpeakerMask mask) {
    return std::popcount(static_cast<std::uint32_t>(mask));
}

// Copies at most maxChars characters and a NUL.
void copyCut(char* dest, const char* src, std::size_t maxChars) {
    std::size_t n = 0;
    if (src)
        while (n < maxChars && src[n])
            ++n;
    std::memcpy(dest, src ? src : "", n);
    dest[n] = 0;
}

// A host channel from a frame on; a channel the host left empty stays empty.
float* from(float* channel, VstInt32 frame) {
    return channel ? channel + frame : nullptr;
}

VST2WrapperEffect* effectOf(void* context) {
    return static_cast<VST2WrapperEffect*>(context);
}

} // namespace

VST2WrapperEffect::VST2WrapperEffect(audioMasterCallback audioMaster, PluginInterface* instrument)
    : AudioEffectX(audioMaster, 1, instrument->getNumParameters()), plugin(instrument) {
    // The editor belongs to the view layer, which this platform does not have yet.

    plugin->setHostCallback(HOST_BEGIN_EDIT, beginEditCallback, this);
    plugin->setHostCallback(HOST_END_EDIT, endEditCallback, this);
    plugin->setHostCallback(HOST_PARAMETER_CHANGED, parameterChangedCallback, this);
    plugin->setHostCallback(HOST_STATE_CHANGED, stateChangedCallback, this);
    plugin->setHostCallback(HOST_GET_TIME_INFO, timeInfoCallback, this);

    setUniqueID(vst2UniqueId(plugin));
    if (plugin->wantsMidi())
        wantEvents(1);

    if (plugin->isSynth()) {
        setNumInputs(plugin->getNumInputs());
        setNumOutputs(plugin->getNumOutputs());
    } else {
        findChannelCounts();
    }

    SpeakerMask inMask = 0, outMask = 0;
    plugin->getChannelConfig(&inMask, &outMask, nullptr);
    allocateArrangement(&inputArrangement, channelsOf(inMask));
    allocateArrangement(&outputArrangement, channelsOf(outMask));
    inputArrangement->type = vstArrangementTypeFromSpeakerMask(inMask);
    outputArrangement->type = vstArrangementTypeFromSpeakerMask(outMask);

    canProcessReplacing(true);
    canDoubleReplacing(false);
    isSynth(plugin->isSynth());
    noTail(false);
    setInitialDelay(plugin->getLatency());
    programsAreChunks(true);
    // For a host that renders before it sets a block size or resumes.
    sizeBuffers(blockSize);

    detectHost();
    if (EditorFactory factory = editorFactory.load(std::memory_order_acquire))
        setEditor(factory(this));
}

VST2WrapperEffect::~VST2WrapperEffect() {
    // The editor goes first: its GUI still uses the instrument while it closes.
    if (AEffEditor* view = getEditor()) {
        setEditor(nullptr);
        delete view;
    }
    deallocateArrangement(&inputArrangement);
    deallocateArrangement(&outputArrangement);
    plugin->release();
}

// ---- Host detection

namespace {

// The host's name in lower case, at most 128 characters of it.
std::string lowerHostName(const char* hostName) {
    std::string lower(hostName ? hostName : "");
    lower.resize(std::min<std::size_t>(lower.size(), 128));
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

} // namespace

bool VST2WrapperEffect::hostWantsLatencyTimer(const char* hostName) {
    const std::string lower = lowerHostName(hostName);
    for (const char* word : {"steinberg", "cubase", "nuendo", "ableton", "live"})
        if (lower.find(word) != std::string::npos)
            return true;
    return false;
}

bool VST2WrapperEffect::hostTakesEditGestures(const char* hostName) {
    // Ardour runs VST 2 editors on an event-loop thread of its own, and its begin-edit
    // handling there ends the whole process once the parameter is in touch or latch mode.
    return lowerHostName(hostName).find("ardour") == std::string::npos;
}

void VST2WrapperEffect::detectHost() {
    char vendor[kVstMaxVendorStrLen + 1] = {};
    char product[kVstMaxProductStrLen + 1] = {};
    getHostVendorString(vendor);
    getHostProductString(product);
    vendor[kVstMaxVendorStrLen] = 0; // a host that fills the whole field leaves no NUL
    product[kVstMaxProductStrLen] = 0;
    std::string host = std::string(vendor) + " " + product;
    plugin->extension("hoststr", host.data(), static_cast<std::int32_t>(host.size() + 1), EXT_READ);

    // Those hosts want latency reports from the main thread. This platform has no run loop
    // of its own: the open editor's idle calls serve as the timer, and while no editor is
    // open the calls that change the latency report it.
    useLatencyTimer = hostWantsLatencyTimer(host.c_str());
    sendsEditGestures = hostTakesEditGestures(host.c_str());
}

void VST2WrapperEffect::setEditorFactory(EditorFactory factory) {
    editorFactory.store(factory, std::memory_order_release);
}

void VST2WrapperEffect::findChannelCounts() {
    int maxIn = 0, maxOut = 0;
    for (int nIn = 12; nIn >= 0; --nIn)
        for (SpeakerMask inMask : speakerMaskCandidates(nIn))
            for (int nOut = 12; nOut >= 0; --nOut)
                for (SpeakerMask outMask : speakerMaskCandidates(nOut))
                    for (int buses = nOut ? kMaxChannels / nOut : 0; buses >= 0; --buses)
                        if (plugin->isChannelConfigSupported(inMask, outMask, buses)) {
                            maxIn = std::max(maxIn, nIn);
                            maxOut = std::max(maxOut, buses * nOut);
                            break;
                        }
    setNumInputs(maxIn);
    setNumOutputs(maxOut);
}

// ---- Activation and configuration

void VST2WrapperEffect::checkLatency() {
    if (useLatencyTimer && latencyTimerRunning.load())
        return;
    reportLatencyChange();
}

void VST2WrapperEffect::latencyTimerTick() {
    if (useLatencyTimer)
        reportLatencyChange();
}

void VST2WrapperEffect::reportLatencyChange() {
    const std::int32_t latency = plugin->getLatency();
    if (latency >= 0 && latency != lastLatency) {
        lastLatency = latency;
        setInitialDelay(latency);
        ioChanged();
    }
}

void VST2WrapperEffect::suspend() {
    plugin->suspend();
    heldEvents.clear(); // as the instrument drops its queue
}

void VST2WrapperEffect::resume() {
    plugin->setOffline(getCurrentProcessLevel() == kVstProcessLevelOffline);
    plugin->setSampleRate(sampleRate);
    plugin->setBlockSize(blockSize);
    plugin->resume();
    checkLatency();
    sizeBuffers(blockSize);
    AudioEffectX::resume();
    if (plugin->wantsMidi())
        wantEvents(1);
}

void VST2WrapperEffect::setSampleRate(float rate) {
    plugin->setSampleRate(rate);
    checkLatency();
    AudioEffectX::setSampleRate(rate);
}

void VST2WrapperEffect::setBlockSize(VstInt32 size) {
    plugin->setBlockSize(size);
    checkLatency();
    sizeBuffers(size);
    AudioEffectX::setBlockSize(size);
}

void VST2WrapperEffect::sizeBuffers(VstInt32 frames) {
    // Blocks render in pieces of this length: nothing needs more, whatever the host sends or
    // announces.
    const auto length = static_cast<std::size_t>(bufferFramesFor(frames));
    const auto outputs = static_cast<std::size_t>(std::clamp(cEffect.numOutputs, 0, kMaxChannels));
    if (zeroInput.size() == length && accumulateBuffers.size() == outputs) {
        // Zeroed in place, allocating nothing: a host that never resumes has its first block
        // resume the effect on the audio thread.
        std::fill(zeroInput.begin(), zeroInput.end(), 0.0f);
        return;
    }
    try {
        std::vector<float> zeros(length, 0.0f);
        std::vector<float> scratch(length, 0.0f);
        std::vector<std::vector<float>> accumulate(outputs, std::vector<float>(length, 0.0f));
        zeroInput.swap(zeros);
        scratchOutput.swap(scratch);
        accumulateBuffers.swap(accumulate);
    } catch (const std::bad_alloc&) {
        // Nothing is thrown into the host: the buffers made before stay, all of one length,
        // and blocks render in pieces of that.
    }
}

// ---- Processing

std::int64_t VST2WrapperEffect::beginBlock() {
    // 1-2. Transport and offline state.
    std::int64_t position = -1;
    if (const VstTimeInfo* time = getTimeInfo(kVstTempoValid | kVstTransportPlaying)) {
        position = static_cast<std::int64_t>(time->samplePos);
        if (time->flags & kVstTempoValid)
            plugin->setTempo(time->tempo);
        plugin->setPlaying((time->flags & kVstTransportPlaying) != 0);
    }
    plugin->setOffline(getCurrentProcessLevel() == kVstProcessLevelOffline);

    // 3. A host that never resumes still gets sound.
    if (!plugin->isActive())
        resume();
    // The held events in the order they apply, which the pieces hand on.
    heldEvents.sortByOffset();
    return position;
}

void VST2WrapperEffect::renderPiece(float** inputs, float** outputs, const Piece& piece,
                                    VstInt32 outputStart) {
    // The events of this piece, their offsets from its start; those before the block go with
    // the first piece, those after it with the last.
    for (std::int32_t i = 0; i < heldEvents.size(); ++i) {
        const std::int32_t offset = heldEvents[i].frameOffset;
        const bool before = offset < piece.start + piece.frames || piece.last;
        const bool after = offset >= piece.start || piece.start == 0;
        if (before && after) {
            MidiEvent event = heldEvents[i];
            event.frameOffset = offset - piece.start;
            plugin->queueMidi(&event, 1);
        }
    }

    // 4. Inputs: a mono host input feeds every instrument input.
    float* in[kMaxChannels];
    const int pluginInputs = std::clamp(plugin->getNumInputs(), 0, kMaxChannels);
    const int hostInputs = inputs ? cEffect.numInputs : 0;
    for (int i = 0; i < pluginInputs; ++i) {
        if (inputArrangement->numChannels == 1 && hostInputs > 0)
            in[i] = from(inputs[0], piece.start);
        else
            in[i] = i < hostInputs ? from(inputs[i], piece.start) : zeroInput.data();
    }

    // 5. Outputs beyond the host's go to scratch.
    float* out[kMaxChannels];
    const int pluginOutputs = std::clamp(plugin->getNumOutputs(), 0, kMaxChannels);
    const int hostOutputs = outputs ? cEffect.numOutputs : 0;
    for (int i = 0; i < pluginOutputs; ++i)
        out[i] = i < hostOutputs ? from(outputs[i], outputStart) : scratchOutput.data();

    // 6.
    plugin->process(piece.position, in, out, 1, piece.frames);
}

void VST2WrapperEffect::endBlock() {
    heldEvents.blockApplied();
    // 7.
    checkLatency();
}

VST2WrapperEffect::Piece VST2WrapperEffect::nextPiece(const Piece& previous, VstInt32 frames,
                                                      std::int64_t position) const {
    // The stand-in buffers hold one host block, or less for a host that announces a huge one:
    // a longer request renders in pieces of their length.
    const auto most = static_cast<VstInt32>(zeroInput.size());
    Piece piece;
    piece.start = previous.start + previous.frames;
    piece.frames = std::min(most, frames - piece.start);
    piece.last = piece.start + piece.frames >= frames;
    piece.position = position < 0 ? -1 : position + piece.start;
    return piece;
}

void VST2WrapperEffect::processReplacing(float** inputs, float** outputs, VstInt32 frames) {
    if (frames < 0)
        return;
    const std::int64_t position = beginBlock();
    Piece piece{};
    do {
        piece = nextPiece(piece, frames, position);
        renderPiece(inputs, outputs, piece, piece.start);
    } while (!piece.last);
    endBlock();
}

void VST2WrapperEffect::process(float** inputs, float** outputs, VstInt32 frames) {
    if (frames < 1) {
        processReplacing(inputs, outputs, frames);
        return;
    }
    const std::int64_t position = beginBlock();
    const int count = static_cast<int>(accumulateBuffers.size());
    float* rendered[kMaxChannels];
    for (int i = 0; i < count; ++i)
        rendered[i] = accumulateBuffers[i].data();
    Piece piece{};
    do {
        piece = nextPiece(piece, frames, position);
        for (int i = 0; i < count; ++i)
            std::fill_n(rendered[i], piece.frames, 0.0f);
        renderPiece(inputs, rendered, piece, 0);
        for (int i = 0; i < count; ++i)
            if (outputs && outputs[i])
                for (VstInt32 f = 0; f < piece.frames; ++f)
                    outputs[i][piece.start + f] += rendered[i][f];
    } while (!piece.last);
    endBlock();
}

// ---- Parameters and programs

void VST2WrapperEffect::setParameter(VstInt32 index, float value) {
    if (index < 0 || index >= plugin->getNumParameters())
        return;
    // The host's own change is not echoed back as automation.
    const InsideHostCall::Mark hostCall(insideHostCall);
    plugin->setParameter(index, value);
}

float VST2WrapperEffect::getParameter(VstInt32 index) {
    return index >= 0 && index < plugin->getNumParameters() ? plugin->getParameter(index) : 0.0f;
}

void VST2WrapperEffect::getProgramName(char* name) {
    std::strcpy(name, "Default");
}

bool VST2WrapperEffect::getProgramNameIndexed(VstInt32, VstInt32, char* text) {
    std::strcpy(text, "Default");
    return true;
}

void VST2WrapperEffect::getParameterName(VstInt32 index, char* text) {
    if (index < 0 || index >= plugin->getNumParameters()) {
        text[0] = 0;
        return;
    }
    copyCut(text, plugin->getParameterName(index), kVstMaxParamStrLen);
}

void VST2WrapperEffect::getParameterDisplay(VstInt32 index, char* text) {
    if (index < 0 || index >= plugin->getNumParameters()) {
        text[0] = 0;
        return;
    }
    char display[256] = {};
    plugin->getParameterDisplay(index, display, plugin->getParameter(index));
    display[sizeof display - 1] = 0;
    copyCut(text, display, kVstMaxParamStrLen);
}

bool VST2WrapperEffect::string2parameter(VstInt32 index, char* text) {
    if (index < 0 || index >= plugin->getNumParameters())
        return false;
    if (!text)
        return true; // the host asks whether text entry works
    const float value = plugin->parseParameter(index, text);
    if (!(value >= 0.0f))
        return false;
    setParameter(index, value);
    return true;
}

// ---- Chunks: the raw state blob, for banks and programs alike

VstInt32 VST2WrapperEffect::getChunk(void** data, bool) {
    void* blob = nullptr;
    const std::int32_t size = plugin->getState(&blob);
    const std::size_t length = blob && size > 0 ? static_cast<std::size_t>(size) : 0;
    chunkBuffer.assign(length + 4, 0);
    if (length)
        std::memcpy(chunkBuffer.data(), blob, length);
    if (blob)
        plugin->freeState(blob);
    *data = chunkBuffer.data();
    return static_cast<VstInt32>(length);
}

VstInt32 VST2WrapperEffect::setChunk(void* data, VstInt32 byteSize, bool) {
    chunkBuffer.clear();
    if (byteSize >= 1 && data) {
        // The host's own state: the values it holds already are not reported back to it.
        const InsideHostCall::Mark hostCall(insideHostCall);
        plugin->setState(data, byteSize);
    }
    return 0;
}

// ---- Pins and speaker arrangements

bool VST2WrapperEffect::pinProperties(bool input, VstInt32 index, VstPinProperties* properties) {
    const VstInt32 count = input ? cEffect.numInputs : cEffect.numOutputs;
    if (index < 0 || index >= count)
        return false;
    const VstSpeakerArrangement* arrangement = input ? inputArrangement : outputArrangement;
    vst2FillPinProperties(properties, input, index, arrangement->numChannels, arrangement->type);
    return true;
}

bool VST2WrapperEffect::getInputProperties(VstInt32 index, VstPinProperties* properties) {
    return pinProperties(true, index, properties);
}

bool VST2WrapperEffect::getOutputProperties(VstInt32 index, VstPinProperties* properties) {
    return pinProperties(false, index, properties);
}

bool VST2WrapperEffect::setSpeakerArrangement(VstSpeakerArrangement* input,
                                              VstSpeakerArrangement* output) {
    if (!input || !output)
        return false;
    const SpeakerMask inMask = speakerMaskFromVstArrangement(*input);
    const SpeakerMask outMask = speakerMaskFromVstArrangement(*output);
    const int outChannels = channelsOf(outMask);

    for (int buses = outChannels ? kMaxChannels / outChannels : 0; buses >= 0; --buses)
        if (plugin->isChannelConfigSupported(inMask, outMask, buses)) {
            plugin->setChannelConfig(inMask, outMask, buses);
            matchArrangement(&inputArrangement, input);
            matchArrangement(&outputArrangement, output);
            return true;
        }

    // A mono input may be served by the instrument's stereo input.
    if (channelsOf(inMask) == 1 && outChannels >= 1) {
        const SpeakerMask candidate = outChannels < 3 ? SPEAKER_MASK_STEREO : outMask;
        if (plugin->isChannelConfigSupported(SPEAKER_MASK_STEREO, candidate, 1)) {
            plugin->setChannelConfig(SPEAKER_MASK_STEREO, candidate, 1);
            matchArrangement(&inputArrangement, input);
            matchArrangement(&outputArrangement, output);
            return true;
        }
    }
    return false;
}

bool VST2WrapperEffect::getSpeakerArrangement(VstSpeakerArrangement** input,
                                              VstSpeakerArrangement** output) {
    *input = inputArrangement;
    *output = outputArrangement;
    return true;
}

// ---- Events

VstInt32 VST2WrapperEffect::processEvents(VstEvents* events) {
    if (!events)
        return 0;
    // The list holds numEvents entries, however many its declaration shows.
    VstEvent* const* list = events->events;
    for (VstInt32 i = 0; i < events->numEvents; ++i) {
        const VstEvent* event = list[i];
        if (!event)
            continue;
        if (event->type == kVstMidiType) {
            const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
            // Held until the block renders: a block longer than the stand-ins renders in
            // pieces, and each event goes to the instrument with the piece it falls in.
            MidiEvent record{};
            record.frameOffset = midi->deltaFrames;
            record.port = 0;
            for (int b = 0; b < 4; ++b)
                record.bytes[b] = static_cast<std::uint8_t>(midi->midiData[b]);
            heldEvents.push(record);
        } else if (event->type == kVstSysExType) {
            const auto* sysex = reinterpret_cast<const VstMidiSysexEvent*>(event);
            plugin->handleSysEx(sysex->deltaFrames,
                                reinterpret_cast<const std::uint8_t*>(sysex->sysexDump),
                                sysex->dumpBytes);
        }
    }
    return 1;
}

// ---- Names and capabilities

VstInt32 VST2WrapperEffect::getGetTailSize() {
    return plugin->getLatency() + plugin->getTail();
}

bool VST2WrapperEffect::getEffectName(char* name) {
    copyCut(name, plugin->getName(), kVstMaxEffectNameLen);
    return true;
}

bool VST2WrapperEffect::getProductString(char* text) {
    copyCut(text, plugin->getName(), kVstMaxProductStrLen);
    return true;
}

bool VST2WrapperEffect::getVendorString(char* text) {
    char vendor[256] = {};
    if (plugin->extension("vendor", vendor, sizeof vendor, EXT_WRITE)) {
        vendor[sizeof vendor - 1] = 0;
        copyCut(text, vendor, kVstMaxVendorStrLen);
    } else {
        std::strcpy(text, "Quarve Tech");
    }
    return true;
}

VstInt32 VST2WrapperEffect::canDo(char* text) {
    if (!text)
        return 0;
    const std::string what(text);
    if (what == "receiveVstEvents" || what == "receiveVstMidiEvent" ||
        what == "receiveVstMidiEvents")
        return plugin->wantsMidi() ? 1 : -1;
    if (what == "sendVstEvents" || what == "sendVstMidiEvent" || what == "sendVstMidiEvents")
        return -1;
    if (what == "receiveVstTimeInfo" || what == "conformsToWindowRules")
        return 1;
    return 0;
}

// ---- Host callbacks registered with the instrument

std::int32_t VST2WrapperEffect::beginEditCallback(PluginInterface*, void* context, const char*,
                                                  void* data, std::int32_t size, std::int32_t) {
    if (!data || size < 4 || !effectOf(context)->sendsEditGestures)
        return 0;
    std::int32_t index;
    std::memcpy(&index, data, 4);
    effectOf(context)->beginEdit(index);
    return 1;
}

std::int32_t VST2WrapperEffect::endEditCallback(PluginInterface*, void* context, const char*,
                                                void* data, std::int32_t size, std::int32_t) {
    if (!data || size < 4 || !effectOf(context)->sendsEditGestures)
        return 0;
    std::int32_t index;
    std::memcpy(&index, data, 4);
    effectOf(context)->endEdit(index);
    return 1;
}

std::int32_t VST2WrapperEffect::parameterChangedCallback(PluginInterface*, void* context,
                                                         const char*, void* data, std::int32_t size,
                                                         std::int32_t) {
    VST2WrapperEffect* effect = effectOf(context);
    effect->guiDirty.store(1, std::memory_order_release);
    if (!data || size < static_cast<std::int32_t>(sizeof(ParameterChange)))
        return 1;
    ParameterChange change;
    std::memcpy(&change, data, sizeof change);
    if (effect->audioMaster && !effect->insideHostCall.onThisThread() && change.index != -1)
        effect->callMaster(audioMasterAutomate, change.index, 0, nullptr, change.value);
    return 1;
}

std::int32_t VST2WrapperEffect::stateChangedCallback(PluginInterface*, void* context, const char*,
                                                     void*, std::int32_t, std::int32_t) {
    effectOf(context)->guiDirty.store(1, std::memory_order_release);
    return 1;
}

std::int32_t VST2WrapperEffect::timeInfoCallback(PluginInterface*, void* context, const char*,
                                                 void* data, std::int32_t size, std::int32_t) {
    if (!data || size < static_cast<std::int32_t>(sizeof(TimeInfo)))
        return 0;
    auto* out = static_cast<TimeInfo*>(data);
    // Positions, tempo, bars, cycle, time signature, SMPTE and clock.
    constexpr VstInt32 wanted = kVstPpqPosValid | kVstTempoValid | kVstBarsValid |
                                kVstCyclePosValid | kVstTimeSigValid | kVstSmpteValid |
                                kVstClockValid;
    static_assert(wanted == 0xFE00);
    return vst2FillTimeInfo(effectOf(context)->getTimeInfo(wanted), *out) ? 1 : 0;
}

} // namespace tinelo
