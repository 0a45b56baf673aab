#include "adapters/vst3/VST3BlockMidi.h"

#include "adapters/vst3/VST3WrapperEffect.h"

#include <algorithm>
#include <cmath>

namespace tinelo::vst3 {

namespace {

// A normalised value as a 7-bit MIDI data byte, rounded.
uint8_t midiDataByte(ParamValue value) {
    // Hosts send 0..1; anything outside must not turn into a status byte.
    value = std::clamp(value, 0.0, 1.0);
    return static_cast<uint8_t>(static_cast<int32>(127.0 * value + 0.5));
}

// A note velocity as a MIDI data byte, rounded to the nearest: hosts send a 7-bit
// velocity v as the float v / 127, which lies a little below or above v / 127 itself, so
// truncating 127 x velocity would turn many of them into v - 1. NaN is no velocity: 0 (a
// note-on without one is not played at all, see advanceNotes).
uint8_t midiVelocity(float velocity) {
    if (std::isnan(velocity))
        return 0;
    return static_cast<uint8_t>(127.0 * std::clamp(static_cast<double>(velocity), 0.0, 1.0) + 0.5);
}

MidiEvent makeMidiEvent(int32 offset, uint32 port, uint8_t status, uint8_t data1, uint8_t data2) {
    MidiEvent event{};
    event.frameOffset = offset;
    event.port = port;
    event.bytes[0] = status;
    event.bytes[1] = data1;
    event.bytes[2] = data2;
    return event;
}

// A point of a MIDI-controller parameter as the MIDI event it stands for.
MidiEvent controllerEvent(int32 midiParameter, int32 offset, ParamValue value) {
    const auto bus =
        static_cast<uint32>(midiParameter / kMidiControllersPerChannel / kMidiChannels);
    const auto channel =
        static_cast<uint8_t>((midiParameter / kMidiControllersPerChannel) % kMidiChannels);
    const int32 controller = midiParameter % kMidiControllersPerChannel;
    if (controller == kPitchBendController) {
        auto bend = static_cast<int32>(16383.0 * std::clamp(value, 0.0, 1.0) + 0.5);
        return makeMidiEvent(offset, bus, 0xE0 | channel, bend & 127,
                             static_cast<uint8_t>(bend >> 7));
    }
    if (controller == kChannelPressureController)
        return makeMidiEvent(offset, bus, 0xD0 | channel, midiDataByte(value), 0);
    return makeMidiEvent(offset, bus, 0xB0 | channel, static_cast<uint8_t>(controller),
                         midiDataByte(value));
}

} // namespace

void BlockMidi::reserve(int32 controllerParameters) {
    const auto most = static_cast<size_t>(std::max(controllerParameters, 0));
    streams.reserve(most);
    heap.reserve(most + 1);
}

void BlockMidi::clear() {
    streams.clear();
    heap.clear();
}

bool BlockMidi::addControllerQueue(IParamValueQueue& queue, int32 midiParameter) {
    if (streams.size() == streams.capacity())
        return false;
    streams.push_back({&queue, midiParameter, 0, 0, 0.0});
    return true;
}

// A point without a value leaves the controller where it is.
bool BlockMidi::advance(Stream& stream) {
    const int32 points = stream.queue->getPointCount();
    while (stream.next < points) {
        int32 offset = 0;
        ParamValue value = 0.0;
        const bool read = stream.queue->getPoint(stream.next++, offset, value) == kResultOk;
        if (read && !std::isnan(value)) {
            stream.offset = offset;
            stream.value = value;
            return true;
        }
    }
    return false;
}

bool BlockMidi::advanceNotes(bool bypassing, PluginInterface& plugin) {
    const int32 count = notes.list ? notes.list->getEventCount() : 0;
    while (notes.next < count) {
        Event e{};
        if (notes.list->getEvent(notes.next++, e) != kResultOk)
            continue;
        const auto port = static_cast<uint32>(e.busIndex);
        switch (e.type) {
        case Event::kNoteOnEvent: {
            // A note-on without a velocity is ignored; one of velocity 0 is a note-off, which
            // a bypass lets through.
            const uint8_t velocity = midiVelocity(e.noteOn.velocity);
            if (std::isnan(e.noteOn.velocity) || (bypassing && velocity != 0))
                break;
            notes.head = makeMidiEvent(e.sampleOffset, port, 0x90 | (e.noteOn.channel & 15),
                                       static_cast<uint8_t>(e.noteOn.pitch & 127), velocity);
            return true;
        }
        case Event::kNoteOffEvent:
            notes.head = makeMidiEvent(e.sampleOffset, port, 0x80 | (e.noteOff.channel & 15),
                                       static_cast<uint8_t>(e.noteOff.pitch & 127),
                                       midiVelocity(e.noteOff.velocity));
            return true;
        case Event::kDataEvent:
            plugin.handleSysEx(e.sampleOffset, e.data.bytes, static_cast<int32>(e.data.size));
            break;
        default: break;
        }
    }
    return false;
}

int32 BlockMidi::headOffset(int32 stream) const {
    return stream == static_cast<int32>(streams.size()) ? notes.head.frameOffset
                                                        : streams[stream].offset;
}

void BlockMidi::deliver(IEventList* events, bool bypassing, PluginInterface& plugin) {
    const auto notesStream = static_cast<int32>(streams.size());
    // Later in the heap's order: a later offset, or at one offset a later stream.
    const auto later = [this](int32 a, int32 b) {
        const int32 offsetA = headOffset(a), offsetB = headOffset(b);
        return offsetA != offsetB ? offsetA > offsetB : a > b;
    };
    notes = {events, 0, {}};
    if (heap.capacity() <= streams.size()) {
        // Never sized (a component whose initialize failed): in turn, allocating nothing.
        for (Stream& stream : streams)
            deliverAtOnce(*stream.queue, stream.midiParameter, plugin);
        while (advanceNotes(bypassing, plugin))
            plugin.queueMidi(&notes.head, 1);
        return;
    }
    heap.clear();
    for (int32 s = 0; s < notesStream; ++s)
        if (advance(streams[s]))
            heap.push_back(s);
    if (advanceNotes(bypassing, plugin))
        heap.push_back(notesStream);
    std::make_heap(heap.begin(), heap.end(), later);

    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), later);
        const int32 s = heap.back();
        bool more = false;
        if (s == notesStream) {
            plugin.queueMidi(&notes.head, 1);
            more = advanceNotes(bypassing, plugin);
        } else {
            Stream& stream = streams[s];
            const MidiEvent event =
                controllerEvent(stream.midiParameter, stream.offset, stream.value);
            plugin.queueMidi(&event, 1);
            more = advance(stream);
        }
        if (more)
            std::push_heap(heap.begin(), heap.end(), later);
        else
            heap.pop_back();
    }
}

void BlockMidi::deliverAtOnce(IParamValueQueue& queue, int32 midiParameter,
                              PluginInterface& plugin) {
    Stream stream{&queue, midiParameter, 0, 0, 0.0};
    while (advance(stream)) {
        const MidiEvent event = controllerEvent(midiParameter, stream.offset, stream.value);
        plugin.queueMidi(&event, 1);
    }
}

} // namespace tinelo::vst3
