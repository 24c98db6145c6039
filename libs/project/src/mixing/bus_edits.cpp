/*
 * Creates, patches and removes buses, and holds the small patch helpers that other mixing edits
 * share. Removing a bus also clears what points at it: outputs, sends, sidechain keys, plugin
 * inputs and its lane. A patch goes through the name, colour, mix and effect helpers first, then
 * sets the output, and ends with a search for routing loops across the whole arrangement. In a
 * routing, an output without a value means the master.
 */
#include "ortle/project/mixing/bus_edits.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "ortle/base/format.hpp"
#include "ortle/base/text.hpp"
#include "ortle/base/try.hpp"
#include "ortle/project/automation/lane_writes.hpp"
#include "ortle/project/checks/checks.hpp"
#include "ortle/project/effects/received_keys.hpp"
#include "ortle/project/upkeep/ids.hpp"

namespace ortle::project {

namespace {

void clear_output_to(Routing& routing, std::string_view bus_id) {
    if (routing.output == bus_id) routing.output.reset();
    remove_sends_to(routing, bus_id);
}

void clear_sidechains(EffectChain& chain, std::string_view bus_id) {
    for (EffectSpec& e : chain)
        if (e.sidechain == bus_id) e.sidechain.reset();
}

void clear_input(SoundSource& source, std::string_view bus_id) {
    if (Plugin* p = std::get_if<Plugin>(&source); p && p->input_from == bus_id) p->input_from.reset();
}

}  // namespace

// Appends the bus at the end of a.buses, which callers may rely on to reach it through back(). A
// blank name becomes "Return" or "Bus" by kind.
std::string new_bus(Arrangement& a, std::string_view name, BusKind kind) {
    std::vector<std::string> ids;
    ids.reserve(a.buses.size());
    for (const Bus& b : a.buses) ids.push_back(b.id);
    Bus bus;
    bus.id = next_free_id(ids, "b-");
    const std::string_view trimmed = base::trim_white_space(name);
    bus.name = !trimmed.empty() ? std::string(trimmed) : kind == BusKind::Return ? "Return" : "Bus";
    bus.kind = kind;
    // An empty lane list stays empty; a lane is added only where lanes are already listed. This
    // must come before the move below, which takes bus.id away.
    if (!a.lanes.empty()) a.lanes.push_back(BusLane{bus.id});
    a.buses.push_back(std::move(bus));
    return a.buses.back().id;
}

void remove_sends_to(Routing& routing, std::string_view bus_id) {
    std::erase_if(routing.sends, [&](const BusSend& s) { return s.bus == bus_id; });
}

// The id must not be a view of the removed bus's own id string, since it is still compared after
// that bus has been erased. An unknown id fails before anything is changed.
base::Result<void> remove_bus_refs(Arrangement& a, std::vector<TrackSetup>& setups, std::string_view id) {
    if (std::erase_if(a.buses, [&](const Bus& b) { return b.id == id; }) == 0) return base::fail(no_bus(id));
    // The kind is compared as well, so a lane of another kind that carries the same id is kept.
    std::erase_if(a.lanes, [&](const Lane& l) { return lane_kind(l) == LaneKind::Bus && lane_id(l) == id; });
    for (TrackSetup& s : setups) {
        clear_output_to(s.routing, id);
        clear_input(s.source, id);
        clear_sidechains(s.effects, id);
    }
    for (AudioTrack& t : a.audio_tracks) {
        clear_output_to(t.routing, id);
        clear_sidechains(t.effects, id);
    }
    for (MidiTrack& t : a.midi_tracks) {
        clear_output_to(t.routing, id);
        clear_input(t.source, id);
        clear_sidechains(t.effects, id);
    }
    for (Bus& b : a.buses) {
        clear_output_to(b.routing, id);
        clear_sidechains(b.effects, id);
    }
    // The master's chain may key an effect from a bus as well; a key that names nothing would
    // leave the effect keyed by a bus that is gone.
    clear_sidechains(a.master.effects, id);
    return {};
}

// A missing or blank name leaves the old one in place, so a patch cannot make a name empty.
void apply_name_patch(std::string& name, const std::optional<std::string>& given) {
    if (!given) return;
    const std::string_view trimmed = base::trim_white_space(*given);
    if (!trimmed.empty()) name = std::string(trimmed);
}

// Unlike a name, an empty string has a meaning here: it removes the colour.
void apply_color_patch(std::optional<std::string>& color, const std::optional<std::string>& given) {
    if (!given) return;
    if (given->empty()) color.reset();
    else color = *given;
}

base::Result<void> check_mix_levels(const AudioMix& mix) {
    // A gain of −∞ is accepted as silence, while NaN and +∞ are refused. Pan has to be finite.
    const bool gain_ok = !std::isnan(mix.gain_db) && mix.gain_db != INFINITY;
    if (!gain_ok || !std::isfinite(mix.pan)) return base::fail(std::string(kMixLevelsNotNumbers));
    return {};
}

// Points on "mix" are kept whatever the chain holds. With points on "mix", "e1" and "e2" and a
// chain of just "e2", the "e1" points go.
void prune_effect_automation(std::vector<BusAutomationPoint>& points, std::span<const EffectSpec> chain) {
    std::erase_if(points, [&](const BusAutomationPoint& p) {
        return p.effect != "mix" &&
               std::none_of(chain.begin(), chain.end(), [&](const EffectSpec& e) { return e.id == p.effect; });
    });
}

base::Result<void> apply_mix_and_effects_patch(AudioMix& mix, EffectChain& effects,
                                               std::vector<BusAutomationPoint>& automation,
                                               const std::optional<AudioMix>& new_mix,
                                               const std::optional<EffectChain>& new_effects) {
    if (new_mix) {
        // Checked before either part is stored, so a refused mix leaves the mix, effects and
        // automation given here as they were.
        ORTLE_TRY(check_mix_levels(*new_mix));
        mix = *new_mix;
    }
    if (new_effects) {
        effects = *new_effects;
        clear_unusable_state_keys(effects);
        prune_effect_automation(automation, effects);
    }
    return {};
}

base::Result<void> apply_bus_patch(Arrangement& a, std::string_view id, const BusPatch& patch) {
    std::vector<std::string> ids_before;
    ids_before.reserve(a.buses.size());
    for (const Bus& b : a.buses) ids_before.push_back(b.id);
    const auto found = std::find_if(a.buses.begin(), a.buses.end(), [&](const Bus& b) { return b.id == id; });
    if (found == a.buses.end()) return base::fail(no_bus(id));
    Bus& bus = *found;
    apply_name_patch(bus.name, patch.name);
    apply_color_patch(bus.color, patch.color);
    if (patch.kind) bus.kind = *patch.kind;
    ORTLE_TRY(apply_mix_and_effects_patch(bus.mix, bus.effects, bus.automation, patch.mix, patch.effects));
    // The patch has three states: null sends the bus to the master, a value must name a bus or a
    // hardware pair, and an absent output changes nothing.
    if (patch.output.is_null()) {
        bus.routing.output.reset();
    } else if (patch.output.is_set()) {
        const std::string& output = patch.output.value();
        const bool is_bus = std::find(ids_before.begin(), ids_before.end(), output) != ids_before.end();
        if (!is_bus && !hardware_output_pair(output))
            return base::fail(base::fill("No bus or hardware output {}.", output));
        bus.routing.output = output;
    }
    // The loop search needs the new output in place, so it comes last.
    return find_routing_loop(a);
}

}  // namespace ortle::project
