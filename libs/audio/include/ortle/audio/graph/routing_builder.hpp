#pragma once
// The desktop side of routing: the project's routing (each instrument track's, audio track's and
// bus's output and sends, the buses' mix and automation, the master's automation, the plug-in
// instruments' inputs) turned into the engine's bus graph, and the check that no instrument takes
// its input from a channel its own sound reaches.
//
// Instrument tracks are the tab-track set-ups followed by the MIDI tracks (tab track i has index
// i, MIDI track k has index tab tracks + k); audio tracks and buses count in list order.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/audio/graph/bus_graph.hpp"
#include "ortle/base/result.hpp"
#include "ortle/project/arrangement/arrangement.hpp"
#include "ortle/project/tracks/track_setup.hpp"

namespace ortle::audio {

// The channel an id names, searching the tab-track set-up ids, the MIDI track ids, the audio
// track ids and the bus ids in that order; none for an id that names no channel.
std::optional<InputSource> resolve_route_node(const project::Arrangement& arrangement,
                                              std::span<const std::string> tab_track_ids, std::string_view id);

// A channel's name for messages: a tab track by its name when that is not blank, else "Track {}"
// by position; MIDI tracks, audio tracks and buses by their names ("Track {}", "Audio track {}",
// "Bus {}" past the end of their lists).
std::string route_node_name(const project::Arrangement& arrangement,
                            std::span<const std::optional<std::string>> tab_track_names, InputSource node);

// The points of one effect parameter of a chain, in time order.
struct EffectParamPoints {
    std::string param;
    std::size_t effect_index = 0;  // the effect's position in the chain
    std::vector<RampPoint> points;
};

// Effect automation grouped by (effect id, parameter) in order of first appearance, each group
// under the first effect of the chain with that id; "mix" points and points of effects the chain
// does not hold are left out. Each group's points are sorted by time (stable).
std::vector<EffectParamPoints> engine_automation_points(std::span<const project::BusAutomationPoint> automation,
                                                        std::span<const project::EffectSpec> chain);

// The graph of the project's routing without instrument inputs: sends as linear levels (0 when
// muted, then without automation), the buses' mix and automation, the master's gain points and
// effect lanes. `instrument_routes` are the set-ups' routings followed by the MIDI tracks'.
// Fails with the compiler's sentences ("At most 64 buses.", "A bus feeds itself through its output.").
base::Result<BusGraph> prepare_bus_graph(const project::Arrangement& arrangement,
                                         std::span<const project::Routing> instrument_routes);

// The graph with the instrument inputs attached (one optional channel id per instrument track);
// every input that would feed back is switched off, with one warning sentence for each, in the
// order found.
struct BuiltBusGraph {
    BusGraph graph;
    std::vector<std::string> warnings;
};
BuiltBusGraph build_bus_graph(BusGraph graph, const project::Arrangement& arrangement,
                              std::span<const std::string> tab_track_ids,
                              std::span<const std::optional<std::string>> instrument_inputs);

// Whether the routing lets every plug-in instrument hear its input without feeding back: the
// sentence of the focus track's loop when it has one, else of the first loop. Changes nothing.
base::Result<void> check_routing(const project::Arrangement& arrangement, std::span<const project::TrackSetup> setups,
                                 std::optional<std::string_view> focus_id);

}  // namespace ortle::audio
