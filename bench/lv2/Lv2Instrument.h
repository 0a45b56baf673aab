// A minimal LV2 host for one instrument plug-in, enough to time it beside our engine:
// found by URI among the installed bundles, run at a fixed rate, every control input at
// its default unless set, MIDI in through an atom sequence, audio out into buffers of
// its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tinelo::bench {

class Lv2Instrument {
public:
    // The plug-in `uri` running at `sampleRate` in blocks of at most `maxBlock` frames,
    // activated; null with the reason in `why` when it is not installed or asks for
    // something this host lacks.
    static std::unique_ptr<Lv2Instrument> load(const char* uri, double sampleRate, int maxBlock,
                                               std::string& why);
    ~Lv2Instrument();
    Lv2Instrument(const Lv2Instrument&) = delete;
    Lv2Instrument& operator=(const Lv2Instrument&) = delete;

    // Sets the control input with this symbol; false when there is none.
    bool setControl(std::string_view symbol, float value);

    // A MIDI message at `frame` of the next run (frames in order); false when the
    // plug-in takes no MIDI or the run's event buffer is full.
    bool queueMidi(int frame, const std::uint8_t* bytes, int size);

    // Replaces the running instance with a fresh one, as silent as a new load (not every
    // plug-in clears its voices on re-activation); controls and buffers stay. False,
    // leaving nothing to run, when the plug-in does not instantiate again.
    bool restart();

    // Renders `frames` (at most maxBlock) with the queued messages, which it then drops.
    void run(int frames);

    int audioOutputCount() const { return int(audioOutputs_.size()); }
    const float* audioOutput(int index) const { return audioOutputs_[index].data(); }

private:
    struct Host;
    explicit Lv2Instrument(std::unique_ptr<Host> host);

    std::unique_ptr<Host> host_;
    std::vector<std::vector<float>> audioOutputs_;
};

} // namespace tinelo::bench
