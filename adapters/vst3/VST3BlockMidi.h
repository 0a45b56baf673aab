// A block's MIDI as the instrument is to hear it. A VST 3 host hands a block's MIDI controllers
// as points of parameters, one queue each, and its notes as a separate list; the instrument
// gets them as one stream in the order of their offsets, so that what it takes in order is
// the order it plays. At one offset the controller points come first, in the order of the
// host's parameter list, then the notes in the order of theirs (as a sort by offset alone of
// the points, queue after queue, and then the notes would give).
#pragma once

#include "plugin/PluginInterface.h"

#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <vector>

namespace tinelo::vst3 {

using namespace Steinberg;
using namespace Steinberg::Vst;

class BlockMidi {
public:
    // Room for the controller queues of a block: one per MIDI-controller parameter. Allocates,
    // so never on the audio thread.
    void reserve(int32 controllerParameters);
    // A new block.
    void clear();
    // A MIDI-controller parameter's queue (its number among those parameters); false when
    // there is no room left, and the caller hands its points on at once (a host that sends
    // one parameter in several queues).
    bool addControllerQueue(IParamValueQueue& queue, int32 midiParameter);
    // Every point and note of the block to the instrument, in order. While bypassed, note-ons
    // are left out (velocity 0 is a note-off, which stays).
    void deliver(IEventList* events, bool bypassing, PluginInterface& plugin);

    // The points of one controller queue, at once.
    static void deliverAtOnce(IParamValueQueue& queue, int32 midiParameter,
                              PluginInterface& plugin);

private:
    struct Stream {
        IParamValueQueue* queue;
        int32 midiParameter;
        int32 next;
        int32 offset; // of the point at next - 1, the stream's head
        ParamValue value;
    };
    struct Notes {
        IEventList* list = nullptr;
        int32 next = 0;
        MidiEvent head{};
    };

    static bool advance(Stream& stream);
    bool advanceNotes(bool bypassing, PluginInterface& plugin);
    int32 headOffset(int32 stream) const;

    std::vector<Stream> streams;
    Notes notes;
    // Streams by their heads' offsets: a min-heap of stream numbers, the notes numbered last.
    std::vector<int32> heap;
};

} // namespace tinelo::vst3
