/*
 * Adds, places, removes and patches audio tracks while keeping the arrangement's stored lanes in
 * step with its track list. An empty lane list is a valid state, and adding a track leaves it
 * empty; insert_track_lane instead builds the full list through sync_lanes. The edits by id answer
 * with a failure when no track holds the id.
 */
#include "ortle/project/arrangement/audio_track_edits.hpp"

#include <algorithm>
#include <utility>

#include "ortle/base/format.hpp"
#include "ortle/base/text.hpp"
#include "ortle/project/automation/lane_writes.hpp"
#include "ortle/project/mixing/bus_edits.hpp"
#include "ortle/project/upkeep/ids.hpp"
#include "ortle/project/upkeep/upkeep.hpp"

namespace ortle::project {

namespace {

bool is_kind(const Lane& lane, LaneKind kind) { return lane_kind(lane) == kind; }

}  // namespace

std::string new_audio_track(Arrangement& a, std::string_view name, std::optional<std::string> linked_track) {
    std::vector<std::string> ids;
    ids.reserve(a.audio_tracks.size());
    for (const AudioTrack& t : a.audio_tracks) ids.push_back(t.id);
    AudioTrack track;
    track.id = next_free_id(ids, "a-");
    const std::string_view trimmed = base::trim_white_space(name);
    track.name = trimmed.empty() ? base::fill("Audio {}", a.audio_tracks.size() + 1) : std::string(trimmed);
    track.linked_track = std::move(linked_track);
    // With stored lanes, a linked track goes right below the last lane that is its tab's own or an
    // audio track linked to that tab; otherwise it goes to the end. For lanes t-1, a-1 (linked to
    // t-1), t-2, a new track linked to t-1 lands at index 2.
    if (!a.lanes.empty()) {
        auto at = a.lanes.end();
        if (track.linked_track) {
            const std::string& tab = *track.linked_track;
            for (auto it = a.lanes.end(); it != a.lanes.begin();) {
                --it;
                const bool tab_lane = is_kind(*it, LaneKind::Tab) && lane_id(*it) == tab;
                bool linked_audio = false;
                if (is_kind(*it, LaneKind::Audio))
                    for (const AudioTrack& t : a.audio_tracks)
                        if (t.id == lane_id(*it)) {
                            linked_audio = t.linked_track == tab;
                            break;
                        }
                if (tab_lane || linked_audio) {
                    at = it + 1;
                    break;
                }
            }
        }
        // The lane takes its copy of the id first, since the push below moves the track away.
        a.lanes.insert(at, AudioLane{track.id});
    }
    a.audio_tracks.push_back(std::move(track));
    return a.audio_tracks.back().id;
}

void insert_track_lane(Arrangement& a, const Lane& lane, std::string_view tab_id, const std::vector<std::string>& setup_ids) {
    std::vector<Lane> lanes = sync_lanes(a, setup_ids);
    // sync_lanes may already have given the record a lane, so that one is dropped before the
    // insert below to avoid a second.
    std::erase(lanes, lane);
    auto at = std::find_if(lanes.begin(), lanes.end(),
                           [&](const Lane& l) { return is_kind(l, LaneKind::Tab) && lane_id(l) == tab_id; });
    // Steps past the audio and MIDI lanes under the tab lane; an unknown tab leaves the place at
    // the end.
    if (at != lanes.end()) {
        ++at;
        while (at != lanes.end() && (is_kind(*at, LaneKind::Audio) || is_kind(*at, LaneKind::Midi))) ++at;
    }
    lanes.insert(at, lane);
    a.lanes = std::move(lanes);
}

base::Result<void> remove_audio_track(Arrangement& a, std::string_view id) {
    if (std::erase_if(a.audio_tracks, [&](const AudioTrack& t) { return t.id == id; }) == 0)
        return base::fail(no_audio_track(id));
    std::erase_if(a.lanes, [&](const Lane& l) { return is_kind(l, LaneKind::Audio) && lane_id(l) == id; });
    return {};
}

base::Result<void> apply_audio_track_patch(Arrangement& a, std::string_view id, const AudioTrackPatch& patch) {
    const auto found =
        std::find_if(a.audio_tracks.begin(), a.audio_tracks.end(), [&](const AudioTrack& t) { return t.id == id; });
    if (found == a.audio_tracks.end()) return base::fail(no_audio_track(id));
    AudioTrack& track = *found;
    apply_name_patch(track.name, patch.name);
    apply_color_patch(track.color, patch.color);
    // A null clears the link, a value replaces it, and an absent field leaves it alone; the input
    // works the same way.
    if (patch.linked_track.is_null()) track.linked_track.reset();
    else if (patch.linked_track.is_set()) track.linked_track = patch.linked_track.value();
    if (patch.guide) track.guide = *patch.guide;
    if (patch.input.is_null()) track.input.reset();
    else if (patch.input.is_set()) track.input = patch.input.value();
    if (patch.monitor) track.monitor = *patch.monitor;
    return apply_mix_and_effects_patch(track.mix, track.effects, track.fx_automation, patch.mix, patch.effects);
}

}  // namespace ortle::project
