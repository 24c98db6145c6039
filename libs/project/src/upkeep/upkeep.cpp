// Id repair, set-up fitting, lane order and plug-in state pruning.

#include "ortle/project/upkeep/upkeep.hpp"

#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "ortle/project/checks/checks.hpp"
#include "ortle/project/upkeep/ids.hpp"

namespace ortle::project {

namespace {

template <class T>
void unique_ids_of(std::vector<T>& records, std::string_view prefix) {
    // These point into the records themselves, so the vector must not grow or move until
    // make_ids_unique has written through them.
    std::vector<std::string*> ids;
    ids.reserve(records.size());
    for (T& r : records) ids.push_back(&r.id);
    make_ids_unique(ids, prefix);
}

// The lanes present, by kind and id, for quick lookup.
class LaneSet {
public:
    bool contains(LaneKind kind, const std::string& id) const { return ids_[index(kind)].contains(id); }
    void add(LaneKind kind, const std::string& id) { ids_[index(kind)].insert(id); }

private:
    static std::size_t index(LaneKind k) { return static_cast<std::size_t>(k); }
    // One set for each kind, so a tab and a bus may share an id. The kind's value is the index and
    // has to stay below 4.
    std::unordered_set<std::string> ids_[4];
};

}  // namespace

// Each list is repaired alone with its own prefix. The first holder of an id keeps it, and empty
// or repeated ones are numbered on from the largest: t-1, t-1, t-3 becomes t-1, t-4, t-3.
void ensure_unique_ids(Project& project) {
    unique_ids_of(project.tracks, "t-");
    unique_ids_of(project.arrangement.buses, "b-");
    unique_ids_of(project.arrangement.audio_tracks, "a-");
}

// Shrinking drops set-ups from the end. Growing appends default-built ones, so the id pass has to
// come after the resize.
void resize_track_setups(Project& project, std::size_t track_count) {
    project.tracks.resize(track_count);
    ensure_unique_ids(project);
}

std::vector<std::string> track_setup_ids(const Project& project) {
    std::vector<std::string> ids;
    ids.reserve(project.tracks.size());
    for (const TrackSetup& s : project.tracks) ids.push_back(s.id);
    return ids;
}

std::vector<Lane> sync_lanes(const Arrangement& arrangement, const std::vector<std::string>& tab_ids) {
    LaneSet existing;
    for (const std::string& id : tab_ids) existing.add(LaneKind::Tab, id);
    for (const AudioTrack& t : arrangement.audio_tracks) existing.add(LaneKind::Audio, t.id);
    for (const MidiTrack& t : arrangement.midi_tracks) existing.add(LaneKind::Midi, t.id);
    for (const Bus& b : arrangement.buses) existing.add(LaneKind::Bus, b.id);

    std::vector<Lane> out;
    LaneSet present;
    for (const Lane& lane : arrangement.lanes) {
        // A lane whose track or bus is gone is dropped; the others keep their stored order.
        if (!existing.contains(lane_kind(lane), lane_id(lane))) continue;
        out.push_back(lane);
        present.add(lane_kind(lane), lane_id(lane));
    }
    auto ensure = [&](LaneKind kind, const std::string& id) {
        if (present.contains(kind, id)) return;
        out.push_back(make_lane(kind, id));
        present.add(kind, id);
    };
    // A linked audio lane is added right after its tab lane only when both are missing. With no
    // stored lanes, tabs t-1 and t-2 and a-1 linked to t-1 give t-1, a-1, t-2. If t-1 already has
    // a lane, a-1 goes to the end of the list so far.
    for (const std::string& tab : tab_ids) {
        ensure(LaneKind::Tab, tab);
        for (const AudioTrack& t : arrangement.audio_tracks)
            if (t.linked_track == tab) ensure(LaneKind::Audio, t.id);
    }
    for (const AudioTrack& t : arrangement.audio_tracks) ensure(LaneKind::Audio, t.id);
    for (const MidiTrack& t : arrangement.midi_tracks) ensure(LaneKind::Midi, t.id);
    for (const Bus& b : arrangement.buses) ensure(LaneKind::Bus, b.id);
    return out;
}

// Moves each tab lane together with the audio and MIDI lanes that follow it, and gathers the bus
// lanes at the end. Lanes t-1, a-1, b-1, t-2 with the new order t-2, t-1 become t-2, t-1, a-1,
// b-1.
void reorder_lanes(Arrangement& arrangement, const std::vector<std::string>& old_tab_ids,
                   const std::vector<std::string>& new_tab_ids) {
    // An empty list stays empty; sync_lanes would fill it with a lane for everything.
    if (arrangement.lanes.empty()) return;
    std::vector<Lane> lanes = sync_lanes(arrangement, old_tab_ids);

    struct Group {
        std::string key;
        std::vector<Lane> lanes;
        bool taken = false;
    };
    std::vector<Lane> leading;
    std::vector<Group> groups;
    std::vector<Lane> bus_lanes;
    for (Lane& lane : lanes) {
        switch (lane_kind(lane)) {
            case LaneKind::Tab: groups.push_back(Group{lane_id(lane), {lane}}); break;
            case LaneKind::Bus: bus_lanes.push_back(std::move(lane)); break;
            default:
                if (groups.empty()) leading.push_back(std::move(lane));
                else groups.back().lanes.push_back(std::move(lane));
                break;
        }
    }

    std::vector<Lane> out = std::move(leading);
    // The first untaken group of each key, found without scanning all groups for every id.
    std::unordered_map<std::string_view, std::vector<std::size_t>> by_key;
    // Filled from the last group to the first, so back() is the earliest one left. Groups t-1,
    // t-2, t-1 give t-1 the list 2, 0, and index 0 is taken first. The keys are views into the
    // groups' strings, so groups must not change size from here on.
    for (std::size_t i = groups.size(); i-- > 0;) by_key[groups[i].key].push_back(i);
    for (const std::string& id : new_tab_ids) {
        const auto found = by_key.find(id);
        if (found == by_key.end() || found->second.empty()) continue;
        Group& g = groups[found->second.back()];
        found->second.pop_back();
        g.taken = true;
        for (Lane& l : g.lanes) out.push_back(std::move(l));
    }
    // Groups the new order doesn't name keep their order and come after the named ones.
    for (Group& g : groups)
        if (!g.taken)
            for (Lane& l : g.lanes) out.push_back(std::move(l));
    for (Lane& l : bus_lanes) out.push_back(std::move(l));
    arrangement.lanes = std::move(out);
}

namespace {

// The one step both walks share: a reference with a state names it.
template <class Set>
void add_state(const PluginRef& ref, Set& states) {
    // In a set of views the entry points into the reference's own string, which has to outlive the
    // set.
    if (ref.state) states.insert(*ref.state);
}

}  // namespace

void collect_plugin_states(std::span<const EffectSpec> effects, std::set<std::string>& states) {
    for (const EffectSpec& effect : effects)
        if (effect.plugin) add_state(*effect.plugin, states);
}

void prune_plugin_states(Project& project) {
    std::set<std::string_view> named;
    for (const PluginRef* ref : plugin_refs(project)) add_state(*ref, named);
    // erase returns the next entry, so the iterator is advanced by hand only when an entry is
    // kept.
    for (auto it = project.plugin_states.begin(); it != project.plugin_states.end();) {
        if (named.contains(it->first)) ++it;
        else it = project.plugin_states.erase(it);
    }
}

}  // namespace ortle::project
