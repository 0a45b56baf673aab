/*
 * Hosts one LV2 plug-in through lilv. load() finds the plug-in among every installed bundle and
 * accepts it only if urid:map is its sole required feature. It then gives each port a buffer, held
 * in Host or in audioOutputs_, before anything is connected. Host::start() instantiates the
 * plug-in, connects port i to connections[i] and activates it. run() forwards to lilv_instance_run
 * and empties the MIDI sequence afterwards. restart() stops the instance and starts a new one on
 * the same buffers. Because those addresses are reused, no buffer may be resized or reallocated
 * once load() has assigned it.
 */
#include "bench/lv2/Lv2Instrument.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>

#include <map>
#include <optional>

#include "bench/lv2/Lv2MidiInput.h"
#include "bench/lv2/Lv2UridMap.h"

namespace tinelo::bench {
namespace {

// Bytes of MIDI events one run can carry: a few hundred three-byte messages.
constexpr std::uint32_t kEventCapacity = 16384;

// Frees its lilv node when it leaves scope; copying is deleted so the node is freed exactly once.
struct Node {
    explicit Node(LilvNode* n) : node(n) {}
    ~Node() { lilv_node_free(node); }
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    LilvNode* node;
};

} // namespace

struct Lv2Instrument::Host {
    // The instance is stopped before the world is freed, because the plugin it was made from
    // belongs to the world.
    ~Host() {
        stop();
        lilv_world_free(world);
    }

    // A new instance with every port connected, activated.
    bool start() {
        // A null-terminated feature list holding only urid:map.
        const LV2_Feature* features[] = {urids.feature(), nullptr};
        instance = lilv_plugin_instantiate(plugin, sampleRate, features);
        if (!instance)
            return false;
        // The port index is the index into connections; ports left null stay unconnected, which
        // load() allows only for optional ones.
        for (std::uint32_t index = 0; index < connections.size(); ++index)
            lilv_instance_connect_port(instance, index, connections[index]);
        lilv_instance_activate(instance);
        return true;
    }

    // Does nothing when no instance is running, so the destructor after a failed restart and a
    // repeated stop are both harmless.
    void stop() {
        if (!instance)
            return;
        lilv_instance_deactivate(instance);
        lilv_instance_free(instance);
        instance = nullptr;
    }

    LilvWorld* world = lilv_world_new();
    const LilvPlugin* plugin = nullptr; // owned by the world
    double sampleRate = 0.0;
    // Null while nothing is running; run() checks it.
    LilvInstance* instance = nullptr;
    Lv2UridMap urids;
    std::optional<Lv2MidiInput> midi;
    std::vector<void*> connections;              // per port: its buffer, or null
    std::vector<float> controls;                 // per port; only control ports use theirs
    std::map<std::string, std::uint32_t> inputs; // control input symbol -> port index
    std::vector<std::vector<float>> audioInputs; // silent
};

std::unique_ptr<Lv2Instrument> Lv2Instrument::load(const char* uri, double sampleRate, int maxBlock,
                                                   std::string& why) {
    // The result is built first so every buffer lives at its final address before it is connected;
    // each early return destroys it, and with it the world.
    std::unique_ptr<Lv2Instrument> result(new Lv2Instrument(std::make_unique<Host>()));
    Host& h = *result->host_;
    LilvWorld* world = h.world;
    lilv_world_load_all(world);
    Node uriNode(lilv_new_uri(world, uri));
    const LilvPlugin* plugin =
        lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uriNode.node);
    if (!plugin) {
        why = std::string("no LV2 plug-in ") + uri + " is installed";
        return nullptr;
    }
    h.plugin = plugin;
    h.sampleRate = sampleRate;

    // The only feature this host offers is urid:map.
    LilvNodes* required = lilv_plugin_get_required_features(plugin);
    LILV_FOREACH(nodes, i, required) {
        const char* feature = lilv_node_as_uri(lilv_nodes_get(required, i));
        if (std::string_view(feature) != LV2_URID__map) {
            why = std::string("the plug-in needs the feature ") + feature;
            lilv_nodes_free(required);
            return nullptr;
        }
    }
    lilv_nodes_free(required);

    Node input(lilv_new_uri(world, LV2_CORE__InputPort));
    Node output(lilv_new_uri(world, LV2_CORE__OutputPort));
    Node audio(lilv_new_uri(world, LV2_CORE__AudioPort));
    Node control(lilv_new_uri(world, LV2_CORE__ControlPort));
    Node atom(lilv_new_uri(world, LV2_ATOM__AtomPort));
    Node midiEvent(lilv_new_uri(world, LV2_MIDI__MidiEvent));
    Node optional(lilv_new_uri(world, LV2_CORE__connectionOptional));

    // Buffers first: they must not move once connected.
    const std::uint32_t portCount = lilv_plugin_get_num_ports(plugin);
    std::vector<float> defaults(portCount);
    // Fills only defaults, leaving NaN where a port has none.
    lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, defaults.data());
    h.controls.assign(portCount, 0.0f);
    h.connections.assign(portCount, nullptr);
    for (std::uint32_t index = 0; index < portCount; ++index) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, index);
        const bool isInput = lilv_port_is_a(plugin, port, input.node);
        const bool isOutput = lilv_port_is_a(plugin, port, output.node);
        void*& buffer = h.connections[index];
        if (lilv_port_is_a(plugin, port, control.node)) {
            // A control without a default (NaN) starts at 0.
            h.controls[index] = defaults[index] == defaults[index] ? defaults[index] : 0.0f;
            if (isInput)
                h.inputs[lilv_node_as_string(lilv_port_get_symbol(plugin, port))] = index;
            buffer = &h.controls[index];
        } else if (lilv_port_is_a(plugin, port, audio.node) && (isInput || isOutput)) {
            auto& buffers = isOutput ? result->audioOutputs_ : h.audioInputs;
            // When the outer vector grows, the inner vectors are moved, and moving keeps their
            // data pointers, so buffers connected earlier stay valid.
            buffers.emplace_back(std::size_t(maxBlock));
            buffer = buffers.back().data();
        } else if (lilv_port_is_a(plugin, port, atom.node) && isInput && !h.midi &&
                   lilv_port_supports_event(plugin, port, midiEvent.node)) {
            h.midi.emplace(kEventCapacity, h.urids.map(LV2_ATOM__Sequence),
                           h.urids.map(LV2_MIDI__MidiEvent));
            buffer = h.midi->port();
        } else if (!lilv_port_has_property(plugin, port, optional.node)) {
            why = std::string("this host cannot connect the port ") +
                  lilv_node_as_string(lilv_port_get_symbol(plugin, port));
            return nullptr;
        }
    }
    if (!h.start()) {
        why = std::string("the plug-in ") + uri + " did not instantiate";
        return nullptr;
    }
    return result;
}

Lv2Instrument::Lv2Instrument(std::unique_ptr<Host> host) : host_(std::move(host)) {}

// Defined here, where Host is complete, so unique_ptr<Host> can delete it.
Lv2Instrument::~Lv2Instrument() = default;

// Control outputs are not in the map, so setting one by symbol returns false.
bool Lv2Instrument::setControl(std::string_view symbol, float value) {
    const auto at = host_->inputs.find(std::string(symbol));
    if (at == host_->inputs.end())
        return false;
    host_->controls[at->second] = value;
    return true;
}

// False when there is no MIDI port, the size is not positive, or the sequence has no room.
bool Lv2Instrument::queueMidi(int frame, const std::uint8_t* bytes, int size) {
    return host_->midi && size > 0 && host_->midi->add(frame, bytes, std::uint32_t(size));
}

bool Lv2Instrument::restart() {
    host_->stop();
    // Clears events queued for the old instance so the new one starts silent.
    if (host_->midi)
        host_->midi->clear();
    return host_->start();
}

void Lv2Instrument::run(int frames) {
    // After a failed restart there is no instance, and the outputs keep whatever they last held.
    if (!host_->instance)
        return;
    lilv_instance_run(host_->instance, std::uint32_t(frames));
    // Clearing after every run means each queued event is played once.
    if (host_->midi)
        host_->midi->clear();
}

} // namespace tinelo::bench
