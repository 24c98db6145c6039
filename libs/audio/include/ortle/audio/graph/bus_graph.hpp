// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#pragma once
// The engine's form of a project's routing: every tab/MIDI slot's and audio track's route (output,
// sends, hardware pair), the buses with their mix and automation, the master's automation and
// the instrument inputs, compiled into an order in which every bus is mixed before the bus it
// feeds, with masks of the buses each source reaches. Built on the desktop side, immutable once
// built, and shared with the rendering threads by reference count.
//
// Index spaces: tab/MIDI slots (tab tracks first), audio tracks and buses, each from 0 in project
// order. Bus sets are 64-bit masks, so a graph has at most 64 buses.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ortle/audio/dsp/effect_params.hpp"
#include "ortle/base/result.hpp"

namespace ortle::audio {

// One automation point: at `at` seconds on the timeline; `ramp` 1 moves linearly from the
// previous point to this one, 0 steps here. Lists are sorted by time.
struct RampPoint {
    double at = 0.0;
    float value = 0.0f;
    std::uint8_t ramp = 0;
    friend bool operator==(const RampPoint&, const RampPoint&) = default;
};

// The value an automation lane last sent to its effect; NaN until something was sent. The one
// rendering thread that plays a graph writes it; copies of a graph copy it.
class LaneValue {
public:
    LaneValue() = default;
    LaneValue(const LaneValue& other) : value_(other.load()) {}
    LaneValue& operator=(const LaneValue& other) {
        store(other.load());
        return *this;
    }
    float load() const noexcept { return value_.load(std::memory_order_relaxed); }
    void store(float value) const noexcept { value_.store(value, std::memory_order_relaxed); }

private:
    mutable std::atomic<float> value_{std::numeric_limits<float>::quiet_NaN()};
};

// The automation of one effect parameter of a chain.
struct EffectLane {
    std::uint64_t effect = 0;  // position of the effect in the owning chain
    std::string param;         // the parameter's name
    std::vector<RampPoint> points;
    LaneValue last;
    ParamIndex param_index = kNoParam;  // the name's index in the effect's table
};

// A send of a track into a bus.
struct SendRoute {
    std::vector<RampPoint> level_points;  // dB
    std::uint32_t bus = 0;
    float level = 0.0f;  // linear factor used when no automation applies
    bool pre_fader = false;
};

// Where a tab/MIDI slot's or an audio track's sound goes.
struct TrackRoute {
    std::optional<std::uint32_t> output;  // a bus; none: the master
    std::vector<SendRoute> sends;
    std::optional<std::uint16_t> hardware_output;  // output pair; 0 = device channels 1/2
};

// One bus. Buses have no sends.
struct BusEntry {
    std::optional<std::uint32_t> output;  // a bus; none: the master
    std::vector<RampPoint> gain_points;   // dB
    std::vector<RampPoint> pan_points;    // −1..1
    std::vector<EffectLane> effect_lanes;
    std::optional<std::uint16_t> hardware_output;
    float gain = 1.0f;  // linear
    float pan = 0.0f;   // −1 left … 1 right
    bool muted = false;
    bool cue = false;  // a cue mix
};

// Where an instrument input takes its sound from.
enum class InputKind : std::uint8_t { Slot = 0, AudioTrack = 1, Bus = 2 };
struct InputSource {
    InputKind kind = InputKind::Slot;
    std::uint32_t index = 0;
    friend bool operator==(const InputSource&, const InputSource&) = default;
};
// One entry per tab/MIDI slot; none where the slot takes no input.
using InputSources = std::vector<std::optional<InputSource>>;

// An instrument input that would feed back: the source and the slot that takes it.
struct InputLoop {
    InputSource source;
    std::uint32_t slot = 0;
    friend bool operator==(const InputLoop&, const InputLoop&) = default;
};

struct BusGraph {
    std::vector<TrackRoute> slot_routes;  // may be shorter than the slot count
    std::vector<TrackRoute> audio_routes;
    std::vector<BusEntry> buses;
    std::vector<RampPoint> master_gain_points;  // dB
    std::vector<EffectLane> master_effect_lanes;
    InputSources input_sources;        // empty until attach_input_sources
    std::vector<std::uint32_t> bus_order;   // every bus once, each before the bus it outputs into
    std::vector<std::uint64_t> slot_reach;  // per slot route: the buses its sound reaches
    std::vector<std::uint64_t> audio_reach; // per audio track route
    std::vector<std::uint64_t> bus_reach;   // per bus: itself and every bus down its output chain
    std::uint64_t cue_mask = 0;             // bit n: bus n is a cue mix
};

// Output pairs the engine writes (0..7).
inline constexpr std::uint16_t kHardwareOutputPairs = 8;

// Drops what cannot be routed (hardware pairs above 7, bus outputs beside a hardware pair or past
// the bus list, sends past the bus list), orders the buses and builds the masks. Master points,
// master lanes and input sources of the result are empty. Fails with "At most 64 buses." or
// "A bus feeds itself through its output.".
base::Result<BusGraph> compile_bus_graph(std::vector<TrackRoute> slot_routes, std::vector<TrackRoute> audio_routes,
                                         std::vector<BusEntry> buses);

// The sources cut to the slot count, entries past their kind's count made absent, and every
// input that would feed back (its source is the slot itself or is reached from it), in slot order.
struct InputCheck {
    InputSources sources;
    std::vector<InputLoop> loops;
};
InputCheck find_input_loops(const BusGraph& graph, const InputSources& sources, std::size_t slot_count);

// The graph with the cleaned sources attached, or the first input that would feed back.
base::Expected<BusGraph, InputLoop> attach_input_sources(BusGraph graph, const InputSources& sources,
                                                         std::size_t slot_count);

// A copy for offline rendering: no cue buses, no master points or master lanes.
BusGraph graph_without_cues(const BusGraph& graph);

// A graph in which only the slot's own paths reach the master: everything else is led into a
// new muted sink bus. Fails with "At most 64 buses." when the graph has 64 buses already.
base::Result<BusGraph> graph_isolating_track(const BusGraph& graph, std::size_t slot, std::size_t slot_count,
                                             std::size_t audio_track_count);

// The graph with the slot's route replaced by a plain path to the master (no sends, no bus, no
// hardware pair); a plain copy when that cannot be compiled.
BusGraph graph_with_track_direct(const BusGraph& graph, std::size_t slot);

// A field by field copy.
BusGraph clone_bus_graph(const BusGraph& graph);

}  // namespace ortle::audio
