/*
 * Manages track groups and works out how a mix change on one track spreads to its group.
 * Membership goes through set_group_members, which takes the listed tracks out of other groups, so
 * a track belongs to one group at a time; group_of returns the first match and relies on this.
 * linked_mix_changes alters nothing itself: it returns a change for each track reached.
 */
#include "ortle/project/mixing/track_groups.hpp"

#include <algorithm>
#include <utility>

#include "ortle/base/format.hpp"
#include "ortle/base/text.hpp"
#include "ortle/base/try.hpp"
#include "ortle/core/edit/apply.hpp"
#include "ortle/project/mixing/bus_edits.hpp"
#include "ortle/project/upkeep/ids.hpp"

namespace ortle::project {

namespace {

std::string no_group(std::string_view id) { return base::fill("No group {}.", id); }

TrackGroup* find_group(Arrangement& a, std::string_view id) {
    for (TrackGroup& g : a.groups)
        if (g.id == id) return &g;
    return nullptr;
}

}  // namespace

// Covers tab, audio and MIDI tracks but not buses, so a bus cannot join a group.
bool track_exists(std::span<const TrackSetup> setups, const Arrangement& a, std::string_view id) {
    return std::any_of(setups.begin(), setups.end(), [&](const TrackSetup& s) { return s.id == id; }) ||
           std::any_of(a.audio_tracks.begin(), a.audio_tracks.end(), [&](const AudioTrack& t) { return t.id == id; }) ||
           std::any_of(a.midi_tracks.begin(), a.midi_tracks.end(), [&](const MidiTrack& t) { return t.id == id; });
}

base::Result<void> set_group_members(Arrangement& a, std::string_view group, std::span<const std::string> ids,
                                     std::span<const TrackSetup> setups) {
    // The ids are all checked before any group is touched. Repeats are dropped and the first place
    // kept: t1, t2, t1 becomes t1, t2.
    std::vector<std::string> taken;
    for (const std::string& id : ids) {
        if (!track_exists(setups, a, id)) return base::fail(core::no_track_sentence(id));
        if (std::find(taken.begin(), taken.end(), id) == taken.end()) taken.push_back(id);
    }
    for (TrackGroup& g : a.groups) {
        if (g.id == group) continue;
        std::erase_if(g.members, [&](const std::string& m) { return std::find(taken.begin(), taken.end(), m) != taken.end(); });
    }
    TrackGroup* target = find_group(a, group);
    if (!target) return base::fail(no_group(group));
    // The list replaces the old members, so a track left out of it leaves the group.
    target->members = std::move(taken);
    return {};
}

base::Result<std::string> new_track_group(Arrangement& a, std::string_view name, std::span<const std::string> ids,
                                          std::span<const TrackSetup> setups) {
    std::vector<std::string> existing;
    existing.reserve(a.groups.size());
    for (const TrackGroup& g : a.groups) existing.push_back(g.id);
    TrackGroup group;
    group.id = next_free_id(existing, "g-");
    const std::string_view trimmed = base::trim_white_space(name);
    // Counted before the new group is added: with two groups present a blank name becomes "Group
    // 3".
    group.name = trimmed.empty() ? base::fill("Group {}", a.groups.size() + 1) : std::string(trimmed);
    group.link_volume = group.link_mute = group.link_solo = true;
    group.gain_db = 0;
    // set_group_members finds its target by id, so the group has to be in the list first. A copy
    // is stored, which keeps group.id usable for the return value.
    a.groups.push_back(group);
    ORTLE_TRY(set_group_members(a, group.id, ids, setups));
    return group.id;
}

base::Result<void> apply_group_patch(Arrangement& a, std::string_view id, const GroupPatch& patch,
                                     std::span<const TrackSetup> setups) {
    if (patch.members)
        ORTLE_TRY(set_group_members(a, id, *patch.members, setups));
    // Looked up here because a patch without members has not yet had its group id checked.
    TrackGroup* group = find_group(a, id);
    if (!group) return base::fail(no_group(id));
    apply_name_patch(group->name, patch.name);
    apply_color_patch(group->color, patch.color);
    if (patch.link_volume) group->link_volume = *patch.link_volume;
    if (patch.link_mute) group->link_mute = *patch.link_mute;
    if (patch.link_solo) group->link_solo = *patch.link_solo;
    // A gain outside the limits is moved to the nearest one, not refused.
    if (patch.gain_db) group->gain_db = std::clamp(*patch.gain_db, kGroupGainMin, kGroupGainMax);
    return {};
}

base::Result<void> remove_track_group(Arrangement& a, std::string_view id) {
    const auto at = std::find_if(a.groups.begin(), a.groups.end(), [&](const TrackGroup& g) { return g.id == id; });
    if (at == a.groups.end()) return base::fail(no_group(id));
    a.groups.erase(at);
    return {};
}

std::vector<std::pair<std::string, MixChange>> linked_mix_changes(const Arrangement& a, std::string_view track,
                                                                  const MixChange& change) {
    // The track that was changed comes first and gets the whole change, whatever its group links.
    std::vector<std::pair<std::string, MixChange>> reached{{std::string(track), change}};
    const TrackGroup* group = group_of(a.groups, track);
    if (!group) return reached;
    for (const std::string& member : group->members) {
        if (member == track) continue;
        MixChange part;
        // Gain travels as a difference in dB, so members keep their distances. A change of +3 dB
        // with mute, in a group that links volume but not mute, gives the other members just +3
        // dB.
        if (change.gain_change_db && group->link_volume) part.gain_change_db = change.gain_change_db;
        if (change.mute && group->link_mute) part.mute = change.mute;
        if (change.solo && group->link_solo) part.solo = change.solo;
        // A member that no linked part reaches is left out of the result.
        if (part == MixChange{}) continue;
        reached.emplace_back(member, part);
    }
    return reached;
}

}  // namespace ortle::project
