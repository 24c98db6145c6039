/*
 * Changes where tracks send their sound, either as a whole routing or one source-and-destination
 * cell at a time. A cell edit on a track works on a copy of its routing and hands that to
 * apply_routing, which checks it and stores it; a cell edit on a bus becomes a BusPatch for
 * apply_bus_patch. Both paths leave an output without a value for the master.
 */
#include "ortle/project/mixing/routing_edits.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "ortle/base/format.hpp"
#include "ortle/base/try.hpp"
#include "ortle/core/edit/apply.hpp"
#include "ortle/project/mixing/bus_edits.hpp"

namespace ortle::project {

namespace {

constexpr float kMaxSendDb = 12.0f;

bool is_bus(const Arrangement& a, std::string_view id) {
    return std::any_of(a.buses.begin(), a.buses.end(), [&](const Bus& b) { return b.id == id; });
}

const BusSend* send_to(const Routing& routing, std::string_view bus) {
    for (const BusSend& s : routing.sends)
        if (s.bus == bus) return &s;
    return nullptr;
}

// The checks of a new routing before it is put on its track, in the order they refuse.
base::Result<void> check_new_routing(const Arrangement& a, const Routing& routing) {
    // No output passes, as it stands for the master.
    if (routing.output && !is_bus(a, *routing.output) && !hardware_output_pair(*routing.output))
        return base::fail(base::fill("No bus or hardware output {}.", *routing.output));
    for (std::size_t i = 0; i < routing.sends.size(); ++i) {
        const BusSend& send = routing.sends[i];
        if (!is_bus(a, send.bus)) return base::fail(base::fill("No bus {}.", send.bus));
        // Each send is compared with those before it, so a bus can be the target of one send per
        // routing at most.
        for (std::size_t j = 0; j < i; ++j)
            if (routing.sends[j].bus == send.bus) return base::fail(base::fill("Two sends to {}.", send.bus));
        // NaN fails the comparison and is refused with +∞; −∞ is the silent level.
        if (!(send.level_db <= kMaxSendDb)) return base::fail(std::string("Send levels go up to +12 dB."));
    }
    return {};
}

}  // namespace

// Buses are not searched. The pointer reaches into the track's own entry, so it must not be kept
// across changes to these lists.
Routing* track_routing(Arrangement& a, std::vector<TrackSetup>& setups, std::string_view id) {
    for (TrackSetup& s : setups)
        if (s.id == id) return &s.routing;
    for (AudioTrack& t : a.audio_tracks)
        if (t.id == id) return &t.routing;
    for (MidiTrack& t : a.midi_tracks)
        if (t.id == id) return &t.routing;
    return nullptr;
}

base::Result<void> apply_routing(Arrangement& a, std::vector<TrackSetup>& setups, std::string_view track,
                                 Routing routing) {
    if (const Routing* current = track_routing(a, setups, track)) {
        // A send that arrives without automation takes over that of the track's present send to
        // the same bus. An edit that just changes a level therefore keeps the curve, and an empty
        // list does not erase it.
        for (BusSend& send : routing.sends)
            if (send.automation.empty())
                if (const BusSend* old = send_to(*current, send.bus)) send.automation = old->automation;
    }
    // Nothing has been stored yet, so a refusal leaves the track's routing as it was. A bad
    // routing is reported ahead of an unknown track.
    ORTLE_TRY(check_new_routing(a, routing));
    Routing* target = track_routing(a, setups, track);
    if (!target) return base::fail(core::no_track_sentence(track));
    *target = std::move(routing);
    return {};
}

base::Result<void> apply_cell_patch(Arrangement& a, std::vector<TrackSetup>& setups, std::string_view source,
                                    std::string_view dest, const CellPatch& patch) {
    const bool to_master = dest == kMasterDestination;
    if (const auto bus = std::find_if(a.buses.begin(), a.buses.end(), [&](const Bus& b) { return b.id == source; });
        bus != a.buses.end()) {
        if (!patch.send.is_absent())
            return base::fail(std::string("Buses don't have sends; route the bus's output instead."));
        if (!patch.output) return {};
        BusPatch change;
        if (*patch.output) {
            change.output = to_master ? json::Patch<std::string>::null() : json::Patch<std::string>(std::string(dest));
        } else {
            // Switching off a cell that is not the bus's present output is no error and changes
            // nothing.
            if (bus->routing.output != dest) return {};
            change.output = json::Patch<std::string>::null();
        }
        return apply_bus_patch(a, source, change);
    }
    const Routing* current = track_routing(a, setups, source);
    if (!current) return base::fail(core::no_track_sentence(source));
    Routing routing = *current;
    if (patch.output) {
        if (*patch.output) {
            if (to_master) routing.output.reset();
            else routing.output = std::string(dest);
        } else if (routing.output == dest) {
            routing.output.reset();
        }
    }
    if (!patch.send.is_absent()) {
        // A null send ends here as a removal; a set one is added again below. The stored routing
        // still holds the old send, so apply_routing can carry its automation over.
        remove_sends_to(routing, dest);
        if (patch.send.is_set()) {
            if (to_master || hardware_output_pair(dest)) return base::fail(std::string("Sends go to buses."));
            BusSend send = patch.send.value();
            // The cell's destination replaces whatever bus the given send names.
            send.bus = std::string(dest);
            routing.sends.push_back(std::move(send));
        }
    }
    return apply_routing(a, setups, source, std::move(routing));
}

}  // namespace ortle::project
