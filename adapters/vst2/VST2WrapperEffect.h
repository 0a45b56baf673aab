// VST2WrapperEffect: the VST 2.4 plug-in object. It owns one instrument for its
// whole life and translates the VST 2 host's calls into the instrument contract.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "adapters/common/InsideHostCall.h"
#include "platform/vst2/AudioEffectX.h"
#include "plugin/MidiQueue.h"
#include "plugin/PluginInterface.h"

namespace tinelo {

class VST2WrapperEffect : public AudioEffectX {
public:
    // Takes ownership of plugin.
    VST2WrapperEffect(audioMasterCallback audioMaster, PluginInterface* plugin);
    ~VST2WrapperEffect() override;

    void suspend() override;
    void resume() override;
    void setSampleRate(float rate) override;
    void setBlockSize(VstInt32 size) override;
    void processReplacing(float** inputs, float** outputs, VstInt32 frames) override;
    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;
    VstInt32 getProgram() override { return 0; }
    void setProgram(VstInt32) override {}
    void setProgramName(char*) override {}
    void getProgramName(char* name) override;
    void getParameterDisplay(VstInt32 index, char* text) override;
    void getParameterName(VstInt32 index, char* text) override;
    VstInt32 getChunk(void** data, bool isPreset) override;
    VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) override;
    void process(float** inputs, float** outputs, VstInt32 frames) override;
    bool canParameterBeAutomated(VstInt32) override { return true; }
    bool string2parameter(VstInt32 index, char* text) override;
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;
    bool getInputProperties(VstInt32 index, VstPinProperties* properties) override;
    bool getOutputProperties(VstInt32 index, VstPinProperties* properties) override;
    bool setSpeakerArrangement(VstSpeakerArrangement* input,
                               VstSpeakerArrangement* output) override;
    bool getSpeakerArrangement(VstSpeakerArrangement** input,
                               VstSpeakerArrangement** output) override;
    VstInt32 processEvents(VstEvents* events) override;
    VstInt32 startProcess() override { return 0; }
    VstInt32 stopProcess() override { return 0; }
    VstInt32 getGetTailSize() override;
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    VstInt32 getVendorVersion() override { return 0x00020000; }
    VstInt32 canDo(char* text) override;
    VstPlugCategory getPlugCategory() override { return kPlugCategSynth; }

    PluginInterface* getPlugin() const { return plugin; }
    bool isGuiDirty() const { return guiDirty.load(std::memory_order_acquire) != 0; }
    void clearGuiDirty() { guiDirty.store(0, std::memory_order_release); }

    // Reports a changed instrument latency to the host (setInitialDelay, ioChanged); skipped
    // while the latency timer runs, which reports instead (latencyTimerTick).
    void checkLatency();
    // The latency timer: on this platform the open editor's idle calls, for the hosts whose
    // name asks for the timer. The editor says when its idle calls start and stop.
    void latencyTimerTick();
    void setLatencyTimerRunning(bool running) { latencyTimerRunning.store(running); }

    // The editor every effect makes in its constructor. The module installs it; the effect
    // alone (as its own tests build it) has none.
    using EditorFactory = AEffEditor* (*)(VST2WrapperEffect* effect);
    static void setEditorFactory(EditorFactory factory);
    // Whether a host of this name gets its latency reports from a main-thread timer.
    static bool hostWantsLatencyTimer(const char* hostName);
    // Whether a host of this name can be told of edit gestures (begin and end edit) from
    // where its editors run; the value changes go to every host.
    static bool hostTakesEditGestures(const char* hostName);

private:
    static std::int32_t beginEditCallback(PluginInterface*, void* context, const char*, void* data,
                                          std::int32_t size, std::int32_t);
    static std::int32_t endEditCallback(PluginInterface*, void* context, const char*, void* data,
                                        std::int32_t size, std::int32_t);
    static std::int32_t parameterChangedCallback(PluginInterface*, void* context, const char*,
                                                 void* data, std::int32_t size, std::int32_t);
    static std::int32_t stateChangedCallback(PluginInterface*, void* context, const char*, void*,
                                             std::int32_t, std::int32_t);
    static std::int32_t timeInfoCallback(PluginInterface*, void* context, const char*, void* data,
                                         std::int32_t size, std::int32_t);

    // One host block renders in pieces no longer than the stand-in buffers.
    struct Piece {
        VstInt32 start = 0;
        VstInt32 frames = 0;
        bool last = false;
        std::int64_t position = -1;
    };
    // Sizes every buffer the audio thread uses for blocks of this many frames.
    void sizeBuffers(VstInt32 frames);
    // Transport, offline state and a resume when none came; the block's sample position.
    std::int64_t beginBlock();
    Piece nextPiece(const Piece& previous, VstInt32 frames, std::int64_t position) const;
    // Renders one piece: inputs from its start, outputs from outputStart.
    void renderPiece(float** inputs, float** outputs, const Piece& piece, VstInt32 outputStart);
    void endBlock();

    void findChannelCounts();
    void detectHost();
    void reportLatencyChange();
    bool pinProperties(bool input, VstInt32 index, VstPinProperties* properties);

    PluginInterface* plugin;
    // Set by the instrument's callbacks on whatever thread changes a parameter or loads a
    // state, read and cleared by the editor's timer on the main thread.
    std::atomic<std::uint8_t> guiDirty{0};
    std::int32_t lastLatency = 0;
    // Marks the host threads inside their own parameter calls and state loads, asked by the
    // callback on the thread that sets the parameter.
    InsideHostCall insideHostCall;
    // Made off the audio thread (construction, effSetBlockSize, effMainsChanged), one host
    // block long but never longer than kLongestBufferFrames (adapters/common/BufferFrames.h).
    std::vector<float> zeroInput;
    std::vector<float> scratchOutput;
    std::vector<std::vector<float>> accumulateBuffers;
    // The events of the coming block, from processEvents; as many as the instrument queues,
    // giving way as its queue does when a host sends more.
    MidiQueue heldEvents;
    std::vector<std::uint8_t> chunkBuffer;
    bool useLatencyTimer = false;
    bool sendsEditGestures = true;
    std::atomic<bool> latencyTimerRunning{false};
    VstSpeakerArrangement* inputArrangement = nullptr;
    VstSpeakerArrangement* outputArrangement = nullptr;
};

} // namespace tinelo
