// The VST 3 component: buses, parameters, processing and state (see the header).
#include "adapters/vst3/VST3WrapperEffect.h"

#include "adapters/common/BufferFrames.h"
#include "adapters/vst3/VST3LatencyTimer.h"

#include "pluginterfaces/base/ustring.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

namespace tinelo::vst3 {

namespace {

constexpr char kStateTag[4] = {'S', 'i', 'z', 'e'};
constexpr int32 kTimeInfoSize = 112;
static_assert(sizeof(ProcessContext) == kTimeInfoSize,
              "the instrument's TimeInfo mirrors ProcessContext");
static_assert(sizeof(TimeInfo) == kTimeInfoSize);
static_assert(std::atomic<std::thread::id>::is_always_lock_free,
              "the callbacks ask which thread they run on without a lock");

VST3WrapperEffect* effectOf(void* context) {
    return static_cast<VST3WrapperEffect*>(context);
}

void writeLittleEndian32(uint8_t* out, int32_t value) {
    auto bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(bits >> (8 * i));
}

int32_t readLittleEndian32(const uint8_t* in) {
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= static_cast<uint32_t>(in[i]) << (8 * i);
    return static_cast<int32_t>(bits);
}

// The whole of size bytes, or false.
bool readExactly(IBStream& stream, void* buffer, int32 size) {
    int32 got = 0;
    return stream.read(buffer, size, &got) == kResultOk && got == size;
}

bool writeExactly(IBStream& stream, const void* buffer, int32 size) {
    int32 put = 0;
    return stream.write(const_cast<void*>(buffer), size, &put) == kResultOk && put == size;
}

// The host's channels, bus by bus, into `pointers` (at most kMaxChannelPointers); a channel the
// host left without memory, and each the instrument has beyond the host's up to `wanted`, gets
// the stand-in. Answers whether a stand-in was needed.
bool listChannels(const AudioBusBuffers* buses, int32 busCount, float* standIn, int32 wanted,
                  float** pointers) {
    bool standInUsed = false;
    int32 listed = 0;
    for (int32 bus = 0; buses && bus < busCount; ++bus) {
        const AudioBusBuffers& buffers = buses[bus];
        for (int32 c = 0;
             buffers.channelBuffers32 && c < buffers.numChannels && listed < kMaxChannelPointers;
             ++c) {
            float* channel = buffers.channelBuffers32[c];
            standInUsed |= !channel;
            pointers[listed++] = channel ? channel : standIn;
        }
    }
    standInUsed |= listed < wanted;
    for (; listed < wanted; ++listed)
        pointers[listed] = standIn;
    return standInUsed;
}

} // namespace

VST3WrapperEffect::VST3WrapperEffect(InstrumentFactory makeInstrument)
    : makeInstrument(makeInstrument) {
    // The instrument's own defaults, for a host that activates before set-up.
    processSetup.processMode = kRealtime;
    processSetup.symbolicSampleSize = kSample32;
    processSetup.maxSamplesPerBlock = 512;
    processSetup.sampleRate = 44100.0;
}

VST3WrapperEffect::~VST3WrapperEffect() {
    // terminate() normally released it; a host that skipped terminate must not leak it.
    delete latencyTimer;
    releasePlugin(plugin);
}

tresult PLUGIN_API VST3WrapperEffect::queryInterface(const TUID iid, void** obj) {
    if (obj && FUnknownPrivate::iidEqual(iid, IMidiMapping::iid)) {
        addRef();
        *obj = static_cast<IMidiMapping*>(this);
        return kResultOk;
    }
    return SingleComponentEffect::queryInterface(iid, obj);
}

tresult PLUGIN_API VST3WrapperEffect::initialize(FUnknown* context) {
    tresult result = SingleComponentEffect::initialize(context);
    if (result != kResultOk)
        return result;
    try {
        plugin = makeInstrument();
        if (!plugin)
            return kResultFalse;
        plugin->setHostCallback(HOST_BEGIN_EDIT, &onBeginEdit, this);
        plugin->setHostCallback(HOST_END_EDIT, &onEndEdit, this);
        plugin->setHostCallback(HOST_PARAMETER_CHANGED, &onParameterChanged, this);
        plugin->setHostCallback(HOST_STATE_CHANGED, &onStateChanged, this);
        plugin->setHostCallback(HOST_GET_TIME_INFO, &onGetTimeInfo, this);

        SpeakerMask inputMask = 0, outputMask = 0;
        int32 outputBusCount = 0;
        plugin->getChannelConfig(&inputMask, &outputMask, &outputBusCount);
        buildAudioBuses(inputMask, outputMask, outputBusCount);

        numMidiInputs = std::max(plugin->getNumMidiInputs(), 0);
        char name[32];
        for (int32 bus = 0; bus < numMidiInputs; ++bus) {
            if (numMidiInputs == 1)
                std::snprintf(name, sizeof name, "MIDI In");
            else
                std::snprintf(name, sizeof name, "MIDI In %d", bus + 1);
            addEventInput(name, kMidiChannels, kMain, BusInfo::kDefaultActive);
        }

        buildParameters();
        blockMidi.reserve(kMidiParametersPerInput * numMidiInputs);
        passHostName(context);
    } catch (...) {
        return kOutOfMemory;
    }
    return kResultOk;
}

void VST3WrapperEffect::buildAudioBuses(SpeakerMask inputMask, SpeakerMask outputMask,
                                        int32 outputBusCount) {
    char name[64];
    if (inputMask != 0) {
        int inputs = speakerMaskChannelCount(inputMask);
        if (inputs == 1)
            std::snprintf(name, sizeof name, "In 1");
        else if (inputs == 2)
            std::snprintf(name, sizeof name, "In 1/2");
        else
            std::snprintf(name, sizeof name, "In 1-%d", inputs);
        addAudioInput(name, arrangementFromSpeakerMask(inputMask), kMain, BusInfo::kDefaultActive);

        SpeakerMask sideChainMask = plugin->getSideChainSpeakerMask();
        for (int32 k = 1; k <= plugin->getNumSideChainInputs(); ++k) {
            std::snprintf(name, sizeof name, "S/C %d (%s)", k, speakerMaskName(sideChainMask));
            addAudioInput(name, arrangementFromSpeakerMask(sideChainMask), kAux,
                          BusInfo::kDefaultActive);
        }
    }
    if (outputMask != 0) {
        int n = speakerMaskChannelCount(outputMask);
        for (int32 b = 1; b <= outputBusCount; ++b) {
            if (n == 1)
                std::snprintf(name, sizeof name, "Out %d", b);
            else if (n == 2)
                std::snprintf(name, sizeof name, "Out %d/%d", 2 * b - 1, 2 * b);
            else
                std::snprintf(name, sizeof name, "Out %d-%d", (b - 1) * n + 1, b * n);
            addAudioOutput(name, arrangementFromSpeakerMask(outputMask), kMain,
                           BusInfo::kDefaultActive);
        }
    }
}

void VST3WrapperEffect::buildParameters() {
    numParameters = std::max(plugin->getNumParameters(), 0);
    reserveParameters(static_cast<size_t>(numParameters) + kMidiParametersPerInput * numMidiInputs +
                      1);
    for (int32 i = 0; i < numParameters; ++i) {
        const char* title = plugin->getParameterName(i);
        addParameter(title ? title : "", "", 0, plugin->getParameterDefault(i),
                     ParameterInfo::kCanAutomate, i, kRootUnitId);
    }
    char title[48];
    for (int32 bus = 0; bus < numMidiInputs; ++bus)
        for (int32 channel = 0; channel < kMidiChannels; ++channel)
            for (int32 controller = 0; controller < kMidiControllersPerChannel; ++controller) {
                if (numMidiInputs == 1)
                    std::snprintf(title, sizeof title, "Dummy %d-%d", channel + 1, controller);
                else
                    std::snprintf(title, sizeof title, "Dummy %d-%d-%d", bus + 1, channel + 1,
                                  controller);
                ParamID id = numParameters +
                             (bus * kMidiChannels + channel) * kMidiControllersPerChannel +
                             controller;
                // Hosts route MIDI controllers through the mapping, not through their
                // parameter lists: these stay declared for it, out of sight and of automation.
                addParameter(title, "", 0, 0.0, ParameterInfo::kIsHidden, id, kRootUnitId);
            }
    bypassParameterId = numParameters + kMidiParametersPerInput * numMidiInputs;
    addParameter("Bypass", "", 0, 0.0, ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass,
                 bypassParameterId, kRootUnitId);
}

void VST3WrapperEffect::passHostName(FUnknown* context) {
    if (!context)
        return;
    IHostApplication* host = nullptr;
    if (context->queryInterface(IHostApplication::iid, reinterpret_cast<void**>(&host)) !=
            kResultOk ||
        !host)
        return;
    String128 wide{};
    tresult got = host->getName(wide);
    host->release();
    if (got != kResultOk)
        return;
    char name[128];
    UString(wide, 128).toAscii(name, sizeof name);
    name[127] = 0;
    plugin->extension("hoststr", name, static_cast<int32>(std::strlen(name)) + 1, EXT_READ);
    // Some hosts want latency changes reported from a main-thread timer rather than from
    // the audio thread: one on the host's run loop where it offers one; the calls that
    // change the latency report otherwise.
    if (vst3HostWantsLatencyTimer(name)) {
        delete latencyTimer;
        latencyTimer = VST3LatencyTimer::start(context, this);
        useLatencyTimer = latencyTimer != nullptr;
    }
}

tresult PLUGIN_API VST3WrapperEffect::terminate() {
    // A host may terminate with the editor still attached. The editor uses the instrument up to
    // its close, where a gesture the user holds ends toward the host: it closes first, while
    // the instrument and the host's handler are still there.
    editorViews.tellEach([](EditorView* view) { view->instrumentGoing(); });
    delete latencyTimer;
    latencyTimer = nullptr;
    useLatencyTimer = false;
    releasePlugin(plugin);
    plugin = nullptr;
    return SingleComponentEffect::terminate();
}

tresult PLUGIN_API VST3WrapperEffect::setActive(TBool state) {
    if (!plugin)
        return kResultOk;
    try {
        if (!state) {
            plugin->suspend();
            return kResultOk;
        }
        plugin->setBlockSize(processSetup.maxSamplesPerBlock);
        plugin->setSampleRate(static_cast<float>(processSetup.sampleRate));
        plugin->setOffline(processSetup.processMode == kOffline);
        plugin->resume();
        checkLatency();
        sizeStandIns();
    } catch (const std::bad_alloc&) {
        return kOutOfMemory; // the stand-in buffers: process would have none to hand out
    }
    return kResultOk;
}

tresult PLUGIN_API VST3WrapperEffect::setupProcessing(ProcessSetup& setup) {
    if (plugin) {
        try {
            plugin->setBlockSize(setup.maxSamplesPerBlock);
            plugin->setSampleRate(static_cast<float>(setup.sampleRate));
            plugin->setOffline(setup.processMode == kOffline);
            checkLatency();
            sizeStandIns();
        } catch (...) {
            return kOutOfMemory;
        }
    }
    return SingleComponentEffect::setupProcessing(setup);
}

void VST3WrapperEffect::sizeStandIns() {
    // As long as the largest block announced, within what a host may sensibly ask for: a
    // longer block that needs a stand-in is silence (see processBlock).
    const auto frames = static_cast<size_t>(bufferFramesFor(plugin->getBlockSize()));
    zeroInput.resize(frames, 0.0f);
    scratchOutput.resize(frames, 0.0f);
}

uint32 PLUGIN_API VST3WrapperEffect::getLatencySamples() {
    return plugin ? static_cast<uint32>(std::max(plugin->getLatency(), 0)) : 0;
}

uint32 PLUGIN_API VST3WrapperEffect::getTailSamples() {
    return plugin ? static_cast<uint32>(std::max(plugin->getLatency() + plugin->getTail(), 0)) : 0;
}

void VST3WrapperEffect::checkLatency() {
    if (!useLatencyTimer)
        reportLatencyChange();
}

void VST3WrapperEffect::latencyTimerTick() {
    if (plugin)
        reportLatencyChange();
}

void VST3WrapperEffect::reportLatencyChange() {
    int32 latency = plugin->getLatency();
    if (latency < 0 || latency == lastLatency)
        return;
    lastLatency = latency;
    if (IComponentHandler* handler = getComponentHandler())
        handler->restartComponent(kLatencyChanged);
}

tresult PLUGIN_API VST3WrapperEffect::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                         SpeakerArrangement* outputs,
                                                         int32 numOuts) {
    if (!plugin || numIns < 0 || numOuts < 0 || (numIns > 0 && !inputs) ||
        (numOuts > 0 && !outputs))
        return kResultFalse;
    if (numIns > 1)
        return kResultFalse;
    for (int32 i = 1; i < numOuts; ++i)
        if (outputs[i] != outputs[0])
            return kResultFalse;

    SpeakerMask inputMask = numIns == 1 ? speakerMaskFromArrangement(inputs[0]) : 0;
    SpeakerMask outputMask = numOuts > 0 ? speakerMaskFromArrangement(outputs[0]) : 0;
    try {
        if (plugin->isChannelConfigSupported(inputMask, outputMask, numOuts)) {
            plugin->setChannelConfig(inputMask, outputMask, numOuts);
        } else {
            // A mono input can still feed an instrument that takes stereo.
            if (speakerMaskChannelCount(inputMask) != 1 ||
                speakerMaskChannelCount(outputMask) < 1 || numOuts != 1)
                return kResultFalse;
            SpeakerMask offeredOutput =
                speakerMaskChannelCount(outputMask) < 3 ? SPEAKER_MASK_STEREO : outputMask;
            if (!plugin->isChannelConfigSupported(SPEAKER_MASK_STEREO, offeredOutput, 1))
                return kResultFalse;
            plugin->setChannelConfig(SPEAKER_MASK_STEREO, offeredOutput, 1);
        }
        // The host keeps the arrangement it asked for.
        removeAudioBusses();
        buildAudioBuses(inputMask, outputMask, numOuts);
    } catch (...) {
        return kOutOfMemory;
    }
    return kResultOk;
}

bool VST3WrapperEffect::isMidiParameter(ParamID id) const {
    return id >= static_cast<ParamID>(numParameters) && id < bypassParameterId;
}

tresult PLUGIN_API VST3WrapperEffect::process(ProcessData& data) {
    if (!plugin)
        return kResultOk;
    // Whatever the instrument reports while the block runs comes back on this thread.
    outputChanges = data.outputParameterChanges;
    processingThread.store(std::this_thread::get_id(), std::memory_order_release);
    processBlock(data);
    processingThread.store(std::thread::id(), std::memory_order_release);
    outputChanges = nullptr;
    return kResultOk;
}

void VST3WrapperEffect::reportFromProcess(ParamID id, ParamValue value) {
    if (!outputChanges)
        return; // a host that takes no output changes hears nothing
    int32 queueIndex = 0;
    if (IParamValueQueue* queue = outputChanges->addParameterData(id, queueIndex)) {
        int32 pointIndex = 0;
        // The instrument applies a block's changes at its start.
        queue->addPoint(0, value, pointIndex);
    }
}

// A channel holding nothing but zeros gets its bit; hosts may skip it.
void VST3WrapperEffect::markSilentChannels(ProcessData& data) {
    const int32 frames = std::max(data.numSamples, 0);
    for (int32 bus = 0; data.outputs && bus < data.numOutputs; ++bus) {
        AudioBusBuffers& buffers = data.outputs[bus];
        uint64 silent = 0;
        for (int32 c = 0; buffers.channelBuffers32 && c < std::min(buffers.numChannels, 64); ++c) {
            const float* channel = buffers.channelBuffers32[c];
            if (channel &&
                std::all_of(channel, channel + frames, [](float s) { return s == 0.0f; }))
                silent |= uint64(1) << c;
        }
        buffers.silenceFlags = silent;
    }
}

void VST3WrapperEffect::processBlock(ProcessData& data) {
    plugin->setOffline(data.processMode == kOffline);

    // 1. Parameter changes; the MIDI-controller parameters' queues wait for the notes.
    blockMidi.clear();
    if (data.inputParameterChanges)
        applyParameterChanges(*data.inputParameterChanges);

    // 2. Controllers, notes and data events, queued in the order of their offsets just
    // before the block. While bypassed the instrument starts no notes: after the bypass it
    // plays what was played before it, as released and pedalled during it.
    const bool bypassing = bypassed.load(std::memory_order_relaxed);
    blockMidi.deliver(data.inputEvents, bypassing, *plugin);

    // 3. Transport.
    int64 samplePosition = -1;
    if (data.processContext) {
        lastProcessContext = *data.processContext;
        samplePosition = lastProcessContext.projectTimeSamples;
        if (lastProcessContext.state & ProcessContext::kTempoValid)
            plugin->setTempo(lastProcessContext.tempo);
        plugin->setPlaying((lastProcessContext.state & ProcessContext::kPlaying) != 0);
    }

    // 4. Channel pointers: the host's channels bus by bus, then stand-ins. A block
    // longer than the host announced cannot use the stand-ins (process allocates
    // nothing): when it needs one, it is rendered as silence.
    int32 frames = std::max(data.numSamples, 0);
    const bool standInsFit = static_cast<size_t>(frames) <= zeroInput.size() &&
                             static_cast<size_t>(frames) <= scratchOutput.size();
    bool standInUsed = false;
    int32 instrumentInputs = std::clamp(plugin->getNumInputs(), 0, kMaxChannelPointers);
    int32 instrumentOutputs = std::clamp(plugin->getNumOutputs(), 0, kMaxChannelPointers);
    const bool oneMonoInput = data.numInputs == 1 && data.inputs &&
                              data.inputs[0].numChannels == 1 && data.inputs[0].channelBuffers32 &&
                              data.inputs[0].channelBuffers32[0];
    if (oneMonoInput) {
        for (int32 i = 0; i < instrumentInputs; ++i)
            inputPointers[i] = data.inputs[0].channelBuffers32[0];
    } else {
        standInUsed |= listChannels(data.inputs, data.numInputs, zeroInput.data(), instrumentInputs,
                                    inputPointers);
    }
    standInUsed |= listChannels(data.outputs, data.numOutputs, scratchOutput.data(),
                                instrumentOutputs, outputPointers);

    // 5. Audio: a block that would need stand-ins longer than prepared is silence, which
    // the instrument passes by (no outputs), keeping its events for the next block.
    // Bypassed blocks copy inputs through. An instrument without inputs still renders them,
    // unheard, so that its voices follow the host's note-offs and controllers; one with
    // inputs, which may share the outputs' memory, passes them by.
    if (standInUsed && !standInsFit) {
        for (int32 bus = 0; data.outputs && bus < data.numOutputs; ++bus) {
            const AudioBusBuffers& buffers = data.outputs[bus];
            for (int32 c = 0; buffers.channelBuffers32 && c < buffers.numChannels; ++c)
                if (float* channel = buffers.channelBuffers32[c])
                    std::memset(channel, 0, sizeof(float) * frames);
        }
        plugin->process(samplePosition, nullptr, nullptr, 1, frames);
    } else {
        if (bypassing && instrumentInputs > 0) {
            plugin->process(samplePosition, nullptr, nullptr, 1, frames);
        } else {
            if (plugin->getNumSideChainInputs() != 0) {
                const auto& inputs = audioInputBuses();
                plugin->setSideChainConnected(inputs.size() > 1 && inputs[1].active);
            }
            plugin->process(samplePosition, inputPointers, outputPointers, 1, frames);
        }
        if (bypassing) {
            for (int32 i = 0; i < instrumentOutputs; ++i) {
                float* out = outputPointers[i];
                if (!out)
                    continue;
                const float* in = i < instrumentInputs ? inputPointers[i] : nullptr;
                if (in)
                    std::memmove(out, in, sizeof(float) * frames);
                else
                    std::memset(out, 0, sizeof(float) * frames);
            }
        }
    }
    markSilentChannels(data);

    if (!useLatencyTimer)
        checkLatency();
}

void VST3WrapperEffect::applyParameterChanges(IParameterChanges& changes) {
    int32 queues = changes.getParameterCount();
    for (int32 q = 0; q < queues; ++q) {
        IParamValueQueue* queue = changes.getParameterData(q);
        if (!queue)
            continue;
        ParamID id = queue->getParameterId();
        if (isMidiParameter(id)) {
            const auto midiParameter = static_cast<int32>(id) - numParameters;
            if (!blockMidi.addControllerQueue(*queue, midiParameter))
                BlockMidi::deliverAtOnce(*queue, midiParameter, *plugin);
            continue;
        }
        int32 offset = 0;
        ParamValue value = 0.0;
        if (id != bypassParameterId && id >= static_cast<ParamID>(numParameters))
            continue; // no such parameter
        if (queue->getPoint(queue->getPointCount() - 1, offset, value) != kResultOk)
            continue;
        if (id == bypassParameterId)
            bypassed = value > 0.0;
        else
            // Not raised as our own edit: the value the instrument keeps goes back to the
            // host with the block's output parameter changes.
            plugin->setParameter(static_cast<int32>(id), static_cast<float>(value));
    }
}

tresult VST3WrapperEffect::saveComponentState(IBStream* stream) {
    if (!plugin || !stream)
        return kResultFalse;
    void* blob = nullptr;
    int32 size = 0;
    bool written = false;
    try {
        size = plugin->getState(&blob);
        if (!blob || size < 0)
            size = 0;
        uint8_t header[8];
        std::memcpy(header, kStateTag, 4);
        writeLittleEndian32(header + 4, size);
        // The bypass flag follows the instrument's state: readers that know only "Size"
        // and the state stop before it.
        uint8_t bypassFlag[4];
        writeLittleEndian32(bypassFlag, bypassed.load(std::memory_order_relaxed) ? 1 : 0);
        written = writeExactly(*stream, header, 8) &&
                  (size == 0 || writeExactly(*stream, blob, size)) &&
                  writeExactly(*stream, bypassFlag, 4);
    } catch (...) {
        written = false;
    }
    if (blob)
        plugin->freeState(blob);
    return written ? kResultOk : kResultFalse;
}

tresult VST3WrapperEffect::loadComponentState(IBStream* stream) {
    if (!plugin || !stream)
        return kResultFalse;
    try {
        return readState(*stream);
    } catch (...) {
        return kResultFalse;
    }
}

tresult VST3WrapperEffect::readState(IBStream& stream) {
    // What the stream holds from here to its end.
    int64 start = 0, end = 0;
    if (stream.tell(&start) != kResultOk ||
        stream.seek(0, IBStream::kIBSeekEnd, &end) != kResultOk ||
        stream.seek(start, IBStream::kIBSeekSet, nullptr) != kResultOk)
        return kResultFalse;
    int64 available = end - start;
    if (available == 0)
        return kResultOk;
    if (available < 8)
        return kResultFalse;

    uint8_t header[4];
    if (!readExactly(stream, header, 4))
        return kResultFalse;
    int64 blobSize = 0;
    const bool headed = std::memcmp(header, kStateTag, 4) == 0;
    if (headed) {
        uint8_t length[4];
        if (!readExactly(stream, length, 4))
            return kResultFalse;
        blobSize = readLittleEndian32(length);
        // A corrupt length must not ask for more than the stream holds.
        if (blobSize > available - 8)
            return kResultFalse;
    } else {
        if (stream.seek(start, IBStream::kIBSeekSet, nullptr) != kResultOk)
            return kResultFalse;
        blobSize = available;
    }
    if (blobSize == 0)
        return kResultOk;
    if (blobSize < 0 || blobSize > std::numeric_limits<int32>::max())
        return kResultFalse;

    auto size = static_cast<int32>(blobSize);
    std::unique_ptr<uint8_t[]> blob(new (std::nothrow) uint8_t[size]);
    if (!blob || !readExactly(stream, blob.get(), size))
        return kResultFalse;
    // After a "Size" state, four bytes hold the bypass flag; a stream from before the
    // flag ends with the state and loads as not bypassed.
    bool bypassFlag = false;
    if (headed && available - 8 - blobSize >= 4) {
        uint8_t flag[4];
        if (!readExactly(stream, flag, 4))
            return kResultFalse;
        bypassFlag = readLittleEndian32(flag) != 0;
    }
    // The host's own state: the values it holds already are not reported back to it.
    bool loaded = false;
    {
        const InsideHostCall::Mark hostCall(insideHostCall);
        loaded = plugin->setState(blob.get(), size);
    }
    if (!loaded)
        return kResultFalse;
    bypassed = bypassFlag;
    return kResultOk;
}

ParamValue PLUGIN_API VST3WrapperEffect::getParamNormalized(ParamID id) {
    if (!plugin)
        return 0.0;
    if (id == bypassParameterId)
        return bypassed ? 1.0 : 0.0;
    if (id < static_cast<ParamID>(numParameters))
        return plugin->getParameter(static_cast<int32>(id));
    return 0.0;
}

tresult PLUGIN_API VST3WrapperEffect::setParamNormalized(ParamID id, ParamValue value) {
    if (!plugin)
        return kResultFalse;
    if (id == bypassParameterId) {
        bypassed = value > 0.0;
        return kResultOk;
    }
    if (id < static_cast<ParamID>(numParameters)) {
        // The host's own change: not echoed back to it.
        const InsideHostCall::Mark hostCall(insideHostCall);
        plugin->setParameter(static_cast<int32>(id), static_cast<float>(value));
        return kResultOk;
    }
    return kResultFalse;
}

tresult PLUGIN_API VST3WrapperEffect::getParamStringByValue(ParamID id, ParamValue valueNormalized,
                                                            String128 string) {
    if (!plugin || !string)
        return kResultFalse;
    if (id == bypassParameterId) {
        UString(string, 128).fromAscii(valueNormalized > 0.0 ? "On" : "Off");
        return kResultOk;
    }
    if (id < static_cast<ParamID>(numParameters)) {
        char text[256] = {};
        plugin->getParameterDisplay(static_cast<int32>(id), text,
                                    static_cast<float>(valueNormalized));
        text[sizeof text - 1] = 0;
        UString(string, 128).fromAscii(text);
        return kResultOk;
    }
    return kResultFalse;
}

tresult PLUGIN_API VST3WrapperEffect::getParamValueByString(ParamID id, TChar* string,
                                                            ParamValue& valueNormalized) {
    if (!plugin || !string)
        return kResultFalse;
    char text[129];
    UString(string, 128).toAscii(text, sizeof text);
    text[128] = 0;
    if (id == bypassParameterId) {
        if (!std::strcmp(text, "Off") || !std::strcmp(text, "off") || !std::strcmp(text, "0"))
            valueNormalized = 0.0;
        else if (!std::strcmp(text, "On") || !std::strcmp(text, "on") || !std::strcmp(text, "1"))
            valueNormalized = 1.0;
        return kResultOk;
    }
    if (id < static_cast<ParamID>(numParameters)) {
        float parsed = plugin->parseParameter(static_cast<int32>(id), text);
        if (parsed < 0.0f)
            return kResultFalse;
        valueNormalized = parsed;
        return kResultOk;
    }
    return kResultFalse;
}

namespace {
std::atomic<VST3WrapperEffect::EditorViewFactory> editorViewFactory{nullptr};
} // namespace

void VST3WrapperEffect::setEditorViewFactory(EditorViewFactory factory) {
    editorViewFactory.store(factory, std::memory_order_release);
}

IPlugView* PLUGIN_API VST3WrapperEffect::createView(FIDString name) {
    EditorViewFactory factory = editorViewFactory.load(std::memory_order_acquire);
    if (!factory || !name || std::strcmp(name, ViewType::kEditor) != 0)
        return nullptr;
    return factory(this);
}

tresult PLUGIN_API VST3WrapperEffect::getMidiControllerAssignment(int32 busIndex, int16 channel,
                                                                  CtrlNumber midiControllerNumber,
                                                                  ParamID& id) {
    if (busIndex < 0 || busIndex >= numMidiInputs || channel < 0 || channel >= kMidiChannels ||
        midiControllerNumber < 0 || midiControllerNumber >= kMidiControllersPerChannel)
        return kResultFalse;
    id = numParameters + (busIndex * kMidiChannels + channel) * kMidiControllersPerChannel +
         midiControllerNumber;
    return kResultOk;
}

// Edit gestures belong to the UI thread; output parameter changes carry none, so a
// gesture raised while processing is not handled.
int32_t VST3WrapperEffect::onBeginEdit(PluginInterface*, void* context, const char*, void* data,
                                       int32_t size, int32_t) {
    VST3WrapperEffect* effect = effectOf(context);
    if (!data || size < 4 || effect->onProcessingThread())
        return 0;
    int32_t index;
    std::memcpy(&index, data, 4);
    effect->beginEdit(static_cast<ParamID>(index));
    return 1;
}

int32_t VST3WrapperEffect::onEndEdit(PluginInterface*, void* context, const char*, void* data,
                                     int32_t size, int32_t) {
    VST3WrapperEffect* effect = effectOf(context);
    if (!data || size < 4 || effect->onProcessingThread())
        return 0;
    int32_t index;
    std::memcpy(&index, data, 4);
    effect->endEdit(static_cast<ParamID>(index));
    return 1;
}

int32_t VST3WrapperEffect::onParameterChanged(PluginInterface*, void* context, const char*,
                                              void* data, int32_t size, int32_t) {
    VST3WrapperEffect* effect = effectOf(context);
    effect->guiDirty.store(1, std::memory_order_release);
    if (!data || size < static_cast<int32_t>(sizeof(ParameterChange)))
        return 1;
    ParameterChange change;
    std::memcpy(&change, data, sizeof change);
    if (change.index == -1)
        return 1;
    // On the audio thread (the host's queues applied in process) the change goes out with
    // the block; the host's own calls on its other threads are not echoed.
    if (effect->onProcessingThread())
        effect->reportFromProcess(static_cast<ParamID>(change.index), change.value);
    else if (!effect->insideHostCall.onThisThread())
        effect->performEdit(static_cast<ParamID>(change.index), change.value);
    return 1;
}

int32_t VST3WrapperEffect::onStateChanged(PluginInterface*, void* context, const char*, void*,
                                          int32_t, int32_t) {
    effectOf(context)->guiDirty.store(1, std::memory_order_release);
    return 1;
}

int32_t VST3WrapperEffect::onGetTimeInfo(PluginInterface*, void* context, const char*, void* data,
                                         int32_t size, int32_t) {
    if (!data || size < kTimeInfoSize)
        return 0;
    std::memcpy(data, &effectOf(context)->lastProcessContext, kTimeInfoSize);
    return 1;
}

} // namespace tinelo::vst3
