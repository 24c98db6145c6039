/*
 * Turns an arrangement's mixer settings into the engine's bus graph and settles where each
 * instrument takes its input from. prepare_bus_graph translates routes, sends, buses and
 * automation; build_bus_graph takes the finished graph and switches off inputs that would feed
 * back, with a warning for each. check_routing makes the same search on the track set-ups, but
 * fails with a sentence and changes nothing. They all rest on one slot numbering, tab tracks first
 * and then MIDI tracks, which the routes and inputs passed in have to follow.
 */
#include "ortle/audio/graph/routing_builder.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <variant>

#include "ortle/audio/dsp/effect_kinds.hpp"
#include "ortle/base/numbers.hpp"
#include "ortle/base/text.hpp"
#include "ortle/base/try.hpp"

namespace ortle::audio {
namespace {

using project::Arrangement;

// If two buses share an id, the first one is taken.
std::optional<std::uint32_t> index_of_bus(const Arrangement& arrangement, std::string_view id) {
    for (std::size_t b = 0; b < arrangement.buses.size(); ++b) {
        if (arrangement.buses[b].id == id) return static_cast<std::uint32_t>(b);
    }
    return std::nullopt;
}

// 0 dB gives 1, and -6 dB about 0.5.
float linear(float db) { return std::pow(10.0f, db / 20.0f); }

template <class Point>
RampPoint ramp_point(const Point& point) {
    return RampPoint{point.at, point.value, static_cast<std::uint8_t>(point.ramp ? 1 : 0)};
}

// Stable, so points at the same time keep their stored order: a jump written as two points at one
// time keeps its direction.
void sort_by_time(std::vector<RampPoint>& points) {
    std::stable_sort(points.begin(), points.end(),
                     [](const RampPoint& a, const RampPoint& b) { return base::total_order_less(a.at, b.at); });
}

// Points whose effect is "mix" belong to the channel's own gain and pan, not to an effect of the
// chain; engine_automation_points skips them for that reason.
std::vector<RampPoint> mix_points(const std::vector<project::BusAutomationPoint>& automation, std::string_view param) {
    std::vector<RampPoint> points;
    for (const auto& point : automation) {
        if (point.effect == "mix" && point.param == param) points.push_back(ramp_point(point));
    }
    sort_by_time(points);
    return points;
}

// The lanes of engine_automation_points, each with its parameter's index in the effect's table.
std::vector<EffectLane> effect_lanes(const std::vector<project::BusAutomationPoint>& automation,
                                     const project::EffectChain& chain) {
    std::vector<EffectLane> lanes;
    for (EffectParamPoints& group : engine_automation_points(automation, chain)) {
        // Looked up before the next line moves group.param away.
        const ParamIndex index = builtin_param_index(chain[group.effect_index].kind, group.param);
        lanes.push_back(EffectLane{group.effect_index, std::move(group.param), std::move(group.points), {}, index});
    }
    return lanes;
}

// An output that names a bus gives its index; else an accepted hardware id its pair; else the master.
void set_output(const Arrangement& arrangement, const std::optional<std::string>& output,
                std::optional<std::uint32_t>& bus, std::optional<std::uint16_t>& hardware) {
    if (!output) return;
    if ((bus = index_of_bus(arrangement, *output))) return;
    if (const auto pair = project::hardware_output_pair(*output)) hardware = *pair;
}

TrackRoute track_route(const Arrangement& arrangement, const project::Routing& routing) {
    TrackRoute route;
    set_output(arrangement, routing.output, route.output, route.hardware_output);
    for (const project::BusSend& send : routing.sends) {
        const auto bus = index_of_bus(arrangement, send.bus);
        // A send to a bus that doesn't exist is dropped without an error.
        if (!bus) continue;
        // A muted send stays in the route at level 0 and gets no automation points, so that no
        // point can bring a level back. An unmuted send at -20 dB gets 0.1.
        SendRoute out{{}, *bus, send.mute ? 0.0f : linear(send.level_db), send.pre_fader};
        if (!send.mute) {
            for (const auto& point : send.automation) out.level_points.push_back(ramp_point(point));
            sort_by_time(out.level_points);
        }
        route.sends.push_back(std::move(out));
    }
    return route;
}

BusEntry bus_entry(const Arrangement& arrangement, const project::Bus& bus) {
    BusEntry entry;
    set_output(arrangement, bus.routing.output, entry.output, entry.hardware_output);
    entry.gain_points = mix_points(bus.automation, "gain");
    entry.pan_points = mix_points(bus.automation, "pan");
    entry.effect_lanes = effect_lanes(bus.automation, bus.effects);
    entry.gain = linear(bus.mix.gain_db);
    entry.pan = bus.mix.pan;
    // Mute is passed on as a flag of its own, and the gain keeps its value beside it.
    entry.muted = bus.mix.mute;
    entry.cue = bus.kind == project::BusKind::Cue;
    return entry;
}

// Returns a reference, so the empty answer has to be a static that outlives the call. Otherwise
// the reference points into source and holds only as long as source does.
const std::optional<std::string>& plugin_input(const project::SoundSource& source) {
    static const std::optional<std::string> none;
    const auto* plugin = std::get_if<project::Plugin>(&source);
    return plugin != nullptr ? plugin->input_from : none;
}

// The feedback sentence of an instrument track and its input.
std::string feedback_sentence(const std::string& track, const std::string& input, bool own_sound) {
    if (own_sound) return fmt::format("{} can't take its own sound as its input.", track);
    return fmt::format(
        "{0} can't take its input from {1}: {0}'s own sound reaches {1}, so it would feed back into itself. "
        "Choose another channel, or send {0} somewhere else first.",
        track, input);
}

InputSources resolve_inputs(const Arrangement& arrangement, std::span<const std::string> tab_track_ids,
                            std::span<const std::optional<std::string>> inputs) {
    InputSources sources;
    // One entry is added for each input, empty or not, so that an entry's index stays its slot
    // number. An id that names nothing gives an empty entry, the same as no input.
    for (const auto& id : inputs) sources.push_back(id ? resolve_route_node(arrangement, tab_track_ids, *id) : std::nullopt);
    return sources;
}

}  // namespace

// Groups the points by effect and parameter, in the order in which each pair first appears, and
// sorts each group by time. Points for A/gain, B/mix and A/gain again give two groups, the first
// with two points.
std::vector<EffectParamPoints> engine_automation_points(std::span<const project::BusAutomationPoint> automation,
                                                        std::span<const project::EffectSpec> chain) {
    std::vector<EffectParamPoints> groups;
    // Runs parallel to groups, which hold just the effect's place in the chain and not its id. The
    // views point into automation, so nothing is copied.
    std::vector<std::string_view> group_effects;
    for (const auto& point : automation) {
        if (point.effect == "mix") continue;
        std::size_t g = 0;
        while (g < groups.size() && !(group_effects[g] == point.effect && groups[g].param == point.param)) ++g;
        if (g == groups.size()) {
            const auto at = std::find_if(chain.begin(), chain.end(), [&](const auto& fx) { return fx.id == point.effect; });
            // A point for an effect that isn't in the chain is left out, and no group is opened
            // for it.
            if (at == chain.end()) continue;
            groups.push_back(EffectParamPoints{point.param, static_cast<std::size_t>(at - chain.begin()), {}});
            group_effects.push_back(point.effect);
        }
        groups[g].points.push_back(ramp_point(point));
    }
    for (EffectParamPoints& group : groups) sort_by_time(group.points);
    return groups;
}

// The order of the searches decides when an id occurs twice: tab tracks come first, then MIDI
// tracks, audio tracks and buses.
std::optional<InputSource> resolve_route_node(const Arrangement& arrangement, std::span<const std::string> tab_track_ids,
                                              std::string_view id) {
    // Gives the index of the first match, or the length of the range when nothing matches, which
    // is why each result is compared with the size.
    const auto at = [](auto first, auto last, auto match) { return std::find_if(first, last, match) - first; };
    const std::size_t tabs = tab_track_ids.size();
    if (const auto i = at(tab_track_ids.begin(), tab_track_ids.end(), [&](const std::string& t) { return t == id; });
        static_cast<std::size_t>(i) < tabs) {
        return InputSource{InputKind::Slot, static_cast<std::uint32_t>(i)};
    }
    const auto& midi = arrangement.midi_tracks;
    if (const auto k = at(midi.begin(), midi.end(), [&](const auto& t) { return t.id == id; });
        static_cast<std::size_t>(k) < midi.size()) {
        // MIDI tracks are numbered on from the tab tracks: with 3 tab tracks, the second MIDI
        // track (k = 1) is slot 4.
        return InputSource{InputKind::Slot, static_cast<std::uint32_t>(tabs + static_cast<std::size_t>(k))};
    }
    const auto& audio = arrangement.audio_tracks;
    if (const auto a = at(audio.begin(), audio.end(), [&](const auto& t) { return t.id == id; });
        static_cast<std::size_t>(a) < audio.size()) {
        return InputSource{InputKind::AudioTrack, static_cast<std::uint32_t>(a)};
    }
    if (const auto b = index_of_bus(arrangement, id)) return InputSource{InputKind::Bus, *b};
    return std::nullopt;
}

// Undoes the numbering of resolve_route_node to find a name for messages. An index with no entry
// gets a numbered name and isn't an error.
std::string route_node_name(const Arrangement& arrangement, std::span<const std::optional<std::string>> tab_track_names,
                            InputSource node) {
    const std::size_t index = node.index;
    switch (node.kind) {
        case InputKind::Slot: {
            if (index < tab_track_names.size()) {
                const auto& name = tab_track_names[index];
                // A missing or blank name falls back to the position counted from 1, so index 2
                // reads "Track 3".
                if (name && !base::is_blank(*name)) return *name;
                return fmt::format("Track {}", index + 1);
            }
            // Can't wrap below zero: an index under the tab count has already returned.
            const std::size_t k = index - tab_track_names.size();
            if (k < arrangement.midi_tracks.size()) return arrangement.midi_tracks[k].name;
            return fmt::format("Track {}", index + 1);
        }
        case InputKind::AudioTrack:
            if (index < arrangement.audio_tracks.size()) return arrangement.audio_tracks[index].name;
            return fmt::format("Audio track {}", index + 1);
        case InputKind::Bus:
            if (index < arrangement.buses.size()) return arrangement.buses[index].name;
            return fmt::format("Bus {}", index + 1);
    }
    return {};
}

// instrument_routes needs one routing for each slot, in slot order, because a route's place in the
// list becomes its slot number in the graph.
base::Result<BusGraph> prepare_bus_graph(const Arrangement& arrangement,
                                         std::span<const project::Routing> instrument_routes) {
    std::vector<TrackRoute> slots;
    for (const project::Routing& routing : instrument_routes) slots.push_back(track_route(arrangement, routing));
    std::vector<TrackRoute> tracks;
    for (const project::AudioTrack& track : arrangement.audio_tracks) tracks.push_back(track_route(arrangement, track.routing));
    std::vector<BusEntry> buses;
    for (const project::Bus& bus : arrangement.buses) buses.push_back(bus_entry(arrangement, bus));
    auto graph = compile_bus_graph(std::move(slots), std::move(tracks), std::move(buses));
    if (!graph) return graph;
    // The master isn't among the tracks and buses handed to compile_bus_graph, so its automation
    // is added once the graph has compiled.
    graph->master_gain_points = mix_points(arrangement.master.automation, "gain");
    graph->master_effect_lanes = effect_lanes(arrangement.master.automation, arrangement.master.effects);
    return graph;
}

BuiltBusGraph build_bus_graph(BusGraph graph, const Arrangement& arrangement, std::span<const std::string> tab_track_ids,
                              std::span<const std::optional<std::string>> instrument_inputs) {
    InputSources sources = resolve_inputs(arrangement, tab_track_ids, instrument_inputs);
    // Tab tracks are named by position here, never by their set-up names.
    const std::vector<std::optional<std::string>> unnamed(tab_track_ids.size());
    std::vector<std::string> warnings;
    // One input is switched off in each round and the search is made again, because a single cut
    // can end several loops. If slots 0 and 1 listen to each other, cutting either input breaks
    // the circle, and cutting both would silence an input for nothing.
    for (;;) {
        const InputCheck check = find_input_loops(graph, sources, instrument_inputs.size());
        if (check.loops.empty()) {
            graph.input_sources = check.sources;
            return {std::move(graph), std::move(warnings)};
        }
        const InputLoop& loop = check.loops.front();
        const InputSource track{InputKind::Slot, loop.slot};
        warnings.push_back(fmt::format("{} Its input is off.",
                                       feedback_sentence(route_node_name(arrangement, unnamed, track),
                                                         route_node_name(arrangement, unnamed, loop.source),
                                                         loop.source == track)));
        sources = check.sources;
        // Clearing the entry and not erasing it keeps the later slots at their numbers.
        sources[loop.slot].reset();
    }
}

// Tells whether an instrument's input would feed its own sound back to it. The set-ups are
// gathered before the MIDI tracks, so that the lists follow the slot numbering of
// resolve_route_node.
base::Result<void> check_routing(const Arrangement& arrangement, std::span<const project::TrackSetup> setups,
                                 std::optional<std::string_view> focus_id) {
    std::vector<std::optional<std::string>> inputs;
    std::vector<project::Routing> routes;
    std::vector<std::string> tab_ids;
    std::vector<std::optional<std::string>> tab_names;
    for (const project::TrackSetup& setup : setups) {
        inputs.push_back(plugin_input(setup.source));
        routes.push_back(setup.routing);
        tab_ids.push_back(setup.id);
        tab_names.push_back(setup.name);
    }
    for (const project::MidiTrack& track : arrangement.midi_tracks) {
        inputs.push_back(plugin_input(track.source));
        routes.push_back(track.routing);
    }
    // Without an input there can be no loop, so the graph isn't even built; a routing that
    // prepare_bus_graph would refuse passes here.
    if (std::none_of(inputs.begin(), inputs.end(), [](const auto& input) { return input.has_value(); })) return {};

    const InputSources sources = resolve_inputs(arrangement, tab_ids, inputs);
    ORTLE_TAKE(graph, prepare_bus_graph(arrangement, routes));
    const InputCheck check = find_input_loops(graph, sources, inputs.size());
    if (check.loops.empty()) return {};

    // One loop is reported. The first is the default, and the loop of the focused track replaces
    // it if there is one; a focus that is unknown, or is an audio track or a bus, changes nothing.
    const InputLoop* chosen = &check.loops.front();
    if (focus_id) {
        if (const auto focus = resolve_route_node(arrangement, tab_ids, *focus_id); focus && focus->kind == InputKind::Slot) {
            for (const InputLoop& loop : check.loops) {
                if (loop.slot == focus->index) chosen = &loop;
            }
        }
    }
    // Unlike the warnings of build_bus_graph, this message uses the names from the set-ups.
    const InputSource track{InputKind::Slot, chosen->slot};
    return base::fail(feedback_sentence(route_node_name(arrangement, tab_names, track),
                                        route_node_name(arrangement, tab_names, chosen->source), chosen->source == track));
}

}  // namespace ortle::audio
